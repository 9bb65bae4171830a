/*
 * Checks a theme on its way to the screen: first as palette colours and style sheet text, then as
 * the font faces that really draw a string, and last as pixels of a sample page saved to PNG and
 * read back. The sample page and the pixel checks depend on each other, since the sampled points
 * lie in margins the page leaves empty. The font test needs the Noto Sans CJK faces installed.
 */
#include "ui/theme_applier.h"

#include "fakes/widget_screenshot.h"
#include "services/theme/theme_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace theme_applier_test {

namespace {

// The role is a dynamic property that style sheet selectors such as QFrame[themeRole="card"]
// match. Set it before the sheet is applied, because Qt doesn't restyle a widget by itself when a
// property changes later. The result is a plain QWidget*, so calls that need the concrete type,
// such as setWordWrap(), have to be made on the original pointer.
QWidget* withRole(QWidget* w, const char* role) {
    w->setProperty(ThemeRole::property, QByteArray(role));
    return w;
}

// A page with one of each themed part: app bar, card with fields and buttons, a dialog panel.
std::unique_ptr<QWidget> samplePage() {
    auto page = std::make_unique<QWidget>();
    page->setAttribute(Qt::WA_StyledBackground);
    withRole(page.get(), ThemeRole::page);
    auto* layout = new QVBoxLayout(page.get());
    // The 24 pixels at the bottom stay free of children so that the screenshot test can read the
    // page's own background there.
    layout->setContentsMargins(0, 0, 0, 24);

    auto* appBar = withRole(new QFrame, ThemeRole::appBar);
    appBar->setObjectName("appBar");
    auto* appBarLayout = new QHBoxLayout(appBar);
    appBarLayout->setContentsMargins(16, 14, 16, 14);
    appBarLayout->addWidget(withRole(new QLabel("Preferences"), ThemeRole::appBarTitle));
    layout->addWidget(appBar);
    layout->addWidget(withRole(new QFrame, ThemeRole::divider));

    auto* body = new QHBoxLayout;
    body->setContentsMargins(24, 16, 24, 0);
    body->setSpacing(24);
    layout->addLayout(body, 1);

    auto* card = withRole(new QFrame, ThemeRole::card);
    // The screenshot test finds the card by this object name.
    card->setObjectName("card");
    auto* cardLayout = new QVBoxLayout(card);
    // Keep this margin wider than 12 pixels: the screenshot test samples the card 12 pixels in
    // from its bottom right corner and must hit bare surface, not a child.
    cardLayout->setContentsMargins(20, 20, 20, 20);
    cardLayout->addWidget(new QLabel("<b>Tracking</b>"));
    cardLayout->addWidget(withRole(new QLabel("Which applications count as focus time."), ThemeRole::secondaryText));
    auto* search = new QLineEdit;
    search->setPlaceholderText("Search applications");
    cardLayout->addWidget(search);
    auto* filled = new QLineEdit("Visual Studio Code");
    cardLayout->addWidget(filled);
    auto* start = new QCheckBox("Start at login");
    start->setChecked(true);
    cardLayout->addWidget(start);
    auto* combo = new QComboBox;
    combo->addItems({"Cloud sync", "Offline only"});
    cardLayout->addWidget(combo);
    cardLayout->addWidget(withRole(new QLabel("Could not reach the server."), ThemeRole::errorText));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton("Save"));
    buttons->addWidget(withRole(new QPushButton("Cancel"), ThemeRole::outlined));
    auto* disabled = new QPushButton("Disabled");
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addStretch();
    cardLayout->addLayout(buttons);
    cardLayout->addStretch();
    body->addWidget(card, 3);

    auto* dialog = withRole(new QFrame, ThemeRole::dialog);
    auto* dialogLayout = new QVBoxLayout(dialog);
    dialogLayout->setContentsMargins(20, 20, 20, 20);
    dialogLayout->addWidget(new QLabel("<b>Disconnect Trello?</b>"));
    auto* text = new QLabel("Imported tasks stay in your backlog.");
    text->setWordWrap(true);
    dialogLayout->addWidget(withRole(text, ThemeRole::secondaryText));
    dialogLayout->addStretch();
    auto* dialogButtons = new QHBoxLayout;
    dialogButtons->addStretch();
    dialogButtons->addWidget(withRole(new QPushButton("Keep"), ThemeRole::outlined));
    dialogButtons->addWidget(new QPushButton("Disconnect"));
    dialogLayout->addLayout(dialogButtons);
    body->addWidget(dialog, 2);
    return page;
}

// A variable that is unset and one set to nothing both read as empty here, so either falls back to
// the temporary folder.
QString screenshotFolder() {
    const QString configured = qEnvironmentVariable("QUARN_SCREENSHOT_DIR");
    return configured.isEmpty() ? QDir::temp().filePath("quarn-screenshots/themes") : configured;
}

TEST(ThemeApplier, PaletteAndStyleSheetFollowTheTheme) {
    const AppTheme mac = ThemeService::buildDarkTheme(DesktopThemePlatform::macos);
    const QPalette palette = ThemeApplier::palette(mac);
    EXPECT_EQ(palette.color(QPalette::Window), mac.tokens.pageBackground);
    EXPECT_EQ(palette.color(QPalette::Highlight).name(), "#007aff");
    EXPECT_EQ(palette.color(QPalette::Base), mac.tokens.surface);
    // The sheet is compared as exact text, so a change in its spacing or in the order of a rule's
    // properties fails these checks even where the widgets would look the same.
    const QString sheet = ThemeApplier::styleSheet(mac);
    EXPECT_TRUE(sheet.contains("QFrame[themeRole=\"card\"] { background-color: #262626; border: 1px solid rgba(255, 255, 255, 20); border-radius: 10px; }"))
        << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("qproperty-alignment: 'AlignCenter'"));
    EXPECT_TRUE(sheet.contains("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus { border: 2px solid #007aff; padding: 11px 11px; }"));
    const QString windows = ThemeApplier::styleSheet(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    EXPECT_TRUE(windows.contains("font-family: \"Segoe UI\""));
    EXPECT_TRUE(windows.contains("color: rgba(0, 0, 0, 221); border: 1px solid rgba(0, 0, 0, 15); border-radius: 4px;"));
}

// The faces that draw `text` in `font`; a glyph the face lacks (a tofu box) is reported as "missing".
QStringList facesDrawing(const QString& text, const QFont& font) {
    // The layout applies Qt's font fallback just as drawing does, so it shows the faces really
    // used and not merely those asked for. Glyph runs exist only once a line has been laid out.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        faces << run.rawFont().familyName();
        // Glyph index 0 is the face's own "no such character" glyph.
        if (run.glyphIndexes().contains(0))
            faces << QStringLiteral("missing");
    }
    // Text drawn by one face alone comes out as a single entry, however many runs it took. One
    // missing glyph in Japanese text would give "Noto Sans CJK JP", "missing" and fail the
    // comparison with a one-entry list.
    faces.removeDuplicates();
    return faces;
}

TEST(ThemeApplier, HanAndHangulDrawWithTheFaceOfTheShownLanguage) {
    const AppTheme theme = ThemeService::buildLightTheme(DesktopThemePlatform::linux);
    // The semicolon straight after "Ubuntu" matters: it shows that English adds no second family.
    EXPECT_TRUE(ThemeApplier::styleSheet(theme, "en").contains("font-family: \"Ubuntu\";"));
    EXPECT_TRUE(
        ThemeApplier::styleSheet(theme, "ja").contains("font-family: \"Ubuntu\", \"Noto Sans CJK JP\";"));
    EXPECT_EQ(ThemeApplier::font(theme, "ko").families(), QStringList({"Ubuntu", "Noto Sans CJK KR"}));
    // The same Han characters take the shapes of the language they are read in, whatever the
    // system's own language; Hangul and kana have no missing glyphs.
    const struct {
        const char* language;
        QString text;
        const char* face;
    } cases[] = {
        {"ja", QStringLiteral("環境設定"), "Noto Sans CJK JP"},
        {"ja", QStringLiteral("アップデートを確認"), "Noto Sans CJK JP"},
        {"ko", QStringLiteral("環境設定"), "Noto Sans CJK KR"},
        {"ko", QStringLiteral("환경설정을열어주세요"), "Noto Sans CJK KR"},
        {"zh", QStringLiteral("环境设置"), "Noto Sans CJK SC"},
    };
    // Ubuntu stands first in the family list, yet the expected list holds the CJK face alone, so a
    // single character drawn by any other face fails the case.
    for (const auto& c : cases)
        EXPECT_EQ(facesDrawing(c.text, ThemeApplier::font(theme, c.language)), QStringList{c.face})
            << c.language << " " << c.text.toStdString();
}

TEST(ThemeApplier, SamplePageInEveryLookAndBrightness) {
    const QString folder = screenshotFolder();
    for (auto look : {DesktopThemePlatform::windows, DesktopThemePlatform::macos, DesktopThemePlatform::linux}) {
        for (const AppTheme& theme : {ThemeService::buildLightTheme(look), ThemeService::buildDarkTheme(look)}) {
            // A new page for each theme, so nothing set by the previous one can carry over. Three
            // looks in two brightnesses give six images, named after both.
            auto page = samplePage();
            ThemeApplier::applyTo(page.get(), theme);
            const QString name = desktopThemePlatformName(look) +
                                 (theme.brightness() == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
            const QString path = QDir(folder).filePath(name + ".png");
            // Stops the test if saving fails, since the checks below read the image back from this
            // path.
            ASSERT_TRUE(saveWidgetScreenshot(page.get(), path, QSize(900, 520))) << path.toStdString();

            // The drawn page shows the theme's own page background and card surface.
            const QImage shot(path);
            // In an image 520 pixels high this is x 4, y 516, inside the page's empty bottom
            // margin, which starts at y 496. Comparing rgb() leaves alpha out.
            EXPECT_EQ(shot.pixelColor(4, shot.height() - 4).rgb(), theme.scaffoldBackground.rgb()) << name.toStdString();
            const QWidget* card = page->findChild<QWidget*>("card");
            // The card's size is read only after the screenshot, which is where the page gets its
            // 900 by 520. Twelve pixels in is clear of the border and rounded corner, and still
            // within the card's 20 pixel margin. The mapped point is used directly as an image
            // position, so one image pixel must equal one widget unit.
            const QPoint inside = card->mapTo(page.get(), QPoint(card->width() - 12, card->height() - 12));
            EXPECT_EQ(shot.pixelColor(inside).rgb(), theme.cardColor.rgb()) << name.toStdString();
        }
    }
}

} // namespace

} // namespace theme_applier_test
