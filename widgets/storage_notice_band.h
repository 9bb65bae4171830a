#pragma once

#include <QLabel>

// A band across the top of the window while tracking cannot save, saying why in the current
// language; it goes when a write succeeds again.
class StorageNoticeBand : public QLabel {
    Q_OBJECT
  public:
    explicit StorageNoticeBand(QWidget* parent = nullptr);

    // Adds the band at the end of `slot`'s layout, unless `slot` has one already (a second root view,
    // after the records were set right, keeps the band it has).
    static void addTo(QWidget* slot);

  private:
    void refresh();
};
