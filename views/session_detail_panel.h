#pragma once

#include "controllers/dashboard/session_detail_controller.h"
#include "services/theme/app_theme.h"
#include "widgets/painted_items_accessible.h"

#include <QPointer>
#include <QWidget>

class CircularSpinner;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

// The bottom sheet of a clicked session over a dimmed window: what the session was, its stored category
// and the picker whose choice becomes the user's rule. A click on the dimmed part, Escape or the close
// button closes it; a completed save closes it and shows a success toast. It takes the focus when it
// opens, keeps Tab on its own controls and gives the focus back to where it was when it closes. A thin
// view over SessionDetailController, which it owns.
class SessionDetailPanel : public QWidget, public PaintedItemSource {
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
    QPushButton* closeButton() const { return m_closeButton; }
    // Closes without saving; a save that runs goes on.
    void close();

    // A screen reader meets it as a dialog named by the session.
    std::vector<PaintedItem> paintedItems() const override { return {}; }
    QAccessible::Role paintedRole() const override { return QAccessible::Dialog; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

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
    QPushButton* m_closeButton;
    QPointer<QWidget> m_opener; // had the focus before the panel opened
    const void* m_pickerSource = nullptr; // the category list the picker was filled from
};
