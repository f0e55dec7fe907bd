#include "common/qt/date_text.h"

#include <QDateTime>
#include <QLocale>

#include "config/day_count.h"

namespace vexa {

std::string DisplayDateTime(const std::string& stored) {
  const double days = DayCountOfText(stored);
  if (stored.empty() || !IsKnownDayCount(days)) return stored;
  const QLocale locale;
  QString date = locale.dateFormat(QLocale::ShortFormat);
  // Many locales write two-digit years in their short form.
  if (!date.contains(QStringLiteral("yyyy")))
    date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  // The long time form ends with the time zone, which a local day count does not have.
  QString time = locale.timeFormat(QLocale::LongFormat);
  time.remove(QLatin1Char('t'));
  const QDateTime when = QDateTime::fromSecsSinceEpoch(TimeFromDayCount(days));
  return (locale.toString(when.date(), date) + QLatin1Char(' ') +
          locale.toString(when.time(), time.trimmed()))
      .toStdString();
}

}  // namespace vexa
