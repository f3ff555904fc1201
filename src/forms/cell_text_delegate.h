// List cells painted as the style paints them, with each cell's text laid out once and
// kept. A list view repaints every row it shows for each step of a scroll and for each
// batch of changed rows; laying the same texts out again every time was most of the
// window's work while a long picture list scrolled during a download.
#pragma once
#include <QFont>
#include <QHash>
#include <QRect>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace moque {

class CellTextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Texts laid out and kept now.
  qsizetype KeptTexts() const { return texts_.size(); }

 private:
  // A text as it is drawn in a room of that width: elided to fit, laid out for the font.
  struct TextKey {
    QString text;
    int width = 0;
    int elide = 0;
    int direction = 0;
    friend bool operator==(const TextKey&, const TextKey&) = default;
    friend size_t qHash(const TextKey& key, size_t seed = 0) {
      return qHashMulti(seed, key.text, key.width, key.elide, key.direction);
    }
  };
  // Where a cell of that size and those features gives its text, from the cell's top left.
  struct AreaKey {
    QSize size;
    int features = 0;
    int direction = 0;
    friend bool operator==(const AreaKey&, const AreaKey&) = default;
    friend size_t qHash(const AreaKey& key, size_t seed = 0) {
      return qHashMulti(seed, key.size.width(), key.size.height(), key.features, key.direction);
    }
  };

  // What the style paints of a cell without its text, for cells like this one: whether it is
  // nothing at all (no selection, check box, icon, focus or background), found by painting
  // one such cell aside once.
  struct LookKey {
    const QStyle* style = nullptr;
    qint64 palette = 0;
    int state = 0;
    int features = 0;
    int position = 0;
    int direction = 0;
    QSize size;
    friend bool operator==(const LookKey&, const LookKey&) = default;
    friend size_t qHash(const LookKey& key, size_t seed = 0) {
      return qHashMulti(seed, key.style, key.palette, key.state, key.features, key.position, key.direction,
                        key.size.width(), key.size.height());
    }
  };

  const QStaticText& Laid(const QString& text, int width, const QStyleOptionViewItem& option) const;
  bool PaintsNothing(const QStyleOptionViewItem& cell, const QStyle* style) const;

  mutable QFont font_;  // the font the kept texts were laid out for
  mutable QHash<TextKey, QStaticText> texts_;
  mutable QHash<AreaKey, QRect> areas_;
  mutable QHash<LookKey, bool> blank_;
};

}  // namespace moque
