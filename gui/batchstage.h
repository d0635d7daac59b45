// What a batch of the worker's events leaves for the window to show. While a batch runs, its
// handlers only store: the last bar value, progress report and status text it set wait here, and
// its rows wait in the model. Once the batch has run, one flush queued on the window's thread
// shows them, while the worker goes on.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class TBatchStage {
public:
  // How the window shows each kind of value; Rows shows the rows staged in the model.
  struct TShow {
    std::function<void(int Value)> Bar;
    std::function<void(int32_t Done, int32_t Total, const std::string& Text)> Progress;
    std::function<void(const QString& Text)> Status;
    std::function<void()> Rows;
  };

  // Flushes are queued on Owner's thread (and dropped with Owner).
  TBatchStage(QObject* Owner, TShow Show) : FOwner(Owner), FShow(std::move(Show)) {}

  // Runs Batch here as one batch, then queues a flush of what it left, even when it throws.
  void Run(const std::function<void()>& Batch);
  // Each shows its value at once outside a batch, and inside one keeps it for the flush: only
  // the last of each value shows after the batch, as after running its events one by one.
  void Bar(int Value);
  void Progress(int32_t Done, int32_t Total, const std::string& Text);
  void Status(const QString& Text);
  // Rows were staged in the model: shown at once outside a batch, by the flush inside one.
  void Rows();
  // Shows what the batches left, now.
  void Flush();

private:
  void ScheduleFlush();

  QObject* FOwner;
  TShow FShow;
  bool FInBatch = false;
  bool FFlushQueued = false;
  std::optional<int> FBar;
  bool FHasProgress = false;
  int32_t FDone = 0, FTotal = 0;
  std::string FProgressText;
  std::optional<QString> FStatus;
};
