#pragma once

// A section's page that the signed-in window keeps once built, rather than building it anew at every
// visit: its read models, widgets and styling are made once. Leaving the section hides it; coming back
// shows it again, back in the state a new page would open in.
class KeptSectionPage {
  public:
    virtual ~KeptSectionPage() = default;
    // Another section took its place: what it laid over the window (a tour, a dialog) goes.
    virtual void sectionLeft() = 0;
    // Its section is shown again: back to the state it opens in.
    virtual void sectionReentered() = 0;
};
