/*
 * Shows the storage health's notice as a label that hides itself while that text is empty. Health
 * changes and language changes both lead to refresh(), which reads the notice anew, so no copy of
 * the state is kept here beyond the label's own text.
 */
#include "widgets/storage_notice_band.h"

#include "i18n/locale_settings.h"
#include "services/repository/storage_health.h"
#include "services/theme/theme_tokens.h"
#include "ui/theme_applier.h"

#include <QLayout>
#include <QPointer>

namespace {

const QString kStorageNoticeName = QStringLiteral("storageNotice");

} // namespace

StorageNoticeBand::StorageNoticeBand(QWidget* parent) : QLabel(parent) {
    setObjectName(kStorageNoticeName);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setStyleSheet(QStringLiteral("background: %1; color: %2; padding: 8px 16px; font-weight: 600;")
                      .arg(cssColor(AlertBandColors::background), cssColor(AlertBandColors::text)));
    // The health outlives the band: it checks that the band is still there.
    StorageHealth::instance().listen([band = QPointer<StorageNoticeBand>(this)] {
        if (band)
            band->refresh();
    });
    if (LocaleSettings* locale = LocaleSettings::instance())
        connect(locale, &LocaleSettings::localeChanged, this, &StorageNoticeBand::refresh);
    // Sets the first text and visibility without waiting for a change.
    refresh();
}

void StorageNoticeBand::addTo(QWidget* slot) {
    // The band is recognised by object name among direct children only; `slot` must already have a
    // layout.
    if (slot->findChild<QLabel*>(kStorageNoticeName, Qt::FindDirectChildrenOnly))
        return;
    slot->layout()->addWidget(new StorageNoticeBand(slot));
}

void StorageNoticeBand::refresh() {
    const QString text = StorageHealth::instance().notice();
    setText(text);
    setVisible(!text.isEmpty());
}
