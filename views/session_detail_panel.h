#pragma once

#include "controllers/dashboard/session_detail_controller.h"
#include "services/theme/app_theme.h"

#include <QWidget>

class CircularSpinner;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

// The bottom sheet of a clicked session over a dimmed window: what the session was, its stored category
// and the picker whose choice becomes the user's rule. A click on the dimmed part or the close button
// closes it; a completed save closes it and shows a success toast. A thin view over
// SessionDetailController, which it owns.
class SessionDetailPanel : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kKey = QStringLiteral("session-detail-panel");
    static inline const QString kCloseKey = QStringLiteral("session-detail-close");
    static inline const QString kPickerKey = QStringLiteral("session-category-picker");
    static inline const QString kSaveKey = QStringLiteral("session-save-rule");

    // Opens the panel over `window` (it covers the window and follows its size).
    static SessionDetailPanel* open(SessionDetailController* controller, const AppTheme& theme,
                                    QWidget* window);

    SessionDetailController* controller() const { return m_controller; }
    QComboBox* picker() const { return m_picker; }
    QPushButton* saveButton() const { return m_save; }
    QWidget* sheet() const { return m_sheet; }
    // Closes without saving; a save that runs goes on.
    void close();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    SessionDetailPanel(SessionDetailController* controller, const AppTheme& theme, QWidget* window);
    void rebuildPicker();
    void update();
    void placeSheet();

    SessionDetailController* m_controller;
    AppTheme m_theme;
    QWidget* m_sheet;
    QLabel* m_actionLabel;
    QStackedWidget* m_pickerStack;
    QLabel* m_pickerMessage;
    CircularSpinner* m_pickerLoading = nullptr;
    QComboBox* m_picker;
    QPushButton* m_save;
    const void* m_pickerSource = nullptr; // the category list the picker was filled from
};
