/*
 * Keeps the whole text in full_ and paints it elided in the middle at the current width; the
 * Ignored horizontal policy lets layouts shrink the label below its text.
 */
#include "common/qt/elided_label.h"

#include <QPainter>

namespace vexa {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetFullText(const QString& text) {
  full_ = text;
  setText(text);
  setToolTip(text);
}

QSize ElidedLabel::minimumSizeHint() const {
  // At least about four average characters wide, with QLabel's own height.
  return {fontMetrics().averageCharWidth() * 4, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  painter.drawText(area, int(alignment()),
                   fontMetrics().elidedText(full_, Qt::ElideMiddle, area.width()));
}

}  // namespace vexa
