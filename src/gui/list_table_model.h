// A Qt table model over one of the core's list models. Workers change the core list on
// their own threads; the changes are queued and reach the view in batches, at most one
// every kFlushMs, so a thousand status updates a second cost the window a few repaints.
#pragma once
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <climits>
#include <functional>
#include <mutex>
#include <utility>

#include "state/list_models.h"

namespace moque {

class ListTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kFlushMs = 100;

  // checkable: column 0 carries the row's check box, which writes the core list.
  ListTableModel(ListModel& list, QStringList headings, bool checkable, QObject* parent = nullptr);
  ~ListTableModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The rows the view shows now, first and last. A view repaints everything it shows for a
  // change of more than one cell, so changed rows it cannot show are not told: it reads every
  // row afresh when it paints. Without it every changed row is told.
  void SetVisibleRows(std::function<std::pair<int, int>()> visibleRows) { visibleRows_ = std::move(visibleRows); }

  // Applies the queued changes now (the timer does this by itself).
  void Flush();
  int Flushes() const { return flushes_; }

 private:
  struct Pending {
    bool reset = false;
    bool allCells = false;
    int firstRow = INT_MAX;
    int lastRow = -1;
  };
  void Queue(const ListChange& change);  // any thread
  void ArmTimer();                       // window thread

  ListModel& list_;
  const QStringList headings_;
  const bool checkable_;
  int observer_ = 0;
  int shown_ = 0;  // rows the view knows of
  int flushes_ = 0;

  std::mutex mutex_;
  Pending pending_;
  bool scheduled_ = false;

  QTimer timer_;
  QElapsedTimer sinceFlush_;
  std::function<std::pair<int, int>()> visibleRows_;
};

}  // namespace moque
