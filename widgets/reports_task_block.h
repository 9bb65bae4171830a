#pragma once

#include "controllers/reports_task_block_controller.h"
#include "services/theme/app_theme.h"
#include "widgets/task_block_section.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CircularSpinner;
class QLabel;
class QVBoxLayout;

// The reports screen's list of the tasks planned in the current range: a spinner while they load, the
// error in their place, else the section. Shows only; it changes nothing. The section is built again only
// when what it shows changed, and only while the block shows: changes made while it is hidden (the screen
// left for another) are built once, when it shows again.
class ReportsTaskBlock : public QWidget {
    Q_OBJECT
  public:
    explicit ReportsTaskBlock(ReportsTaskBlockController* controller, QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    TaskBlockSection* section() const { return m_section; }
    QLabel* errorLabel() const { return m_error; }
    bool isLoading() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void rebuild();

    QPointer<ReportsTaskBlockController> m_controller;
    AppTheme m_theme;
    QVBoxLayout* m_layout;
    CircularSpinner* m_spinner;
    QLabel* m_error;
    QPointer<TaskBlockSection> m_section;
    // What m_section shows, and whether it shows it in an older look.
    std::shared_ptr<const ReportsTaskBlockController::Content> m_shownContent;
    bool m_lookChanged = false;
    // A change came while hidden: built when the block shows.
    bool m_stale = false;
};
