// The window's staging of the worker's event batches (see batchstage.h).
#include "batchstage.h"

#include <QMetaObject>

void TBatchStage::Run(const std::function<void()>& Batch) {
  FInBatch = true;
  struct TBatchClose {
    TBatchStage* Stage;
    ~TBatchClose() {
      Stage->FInBatch = false;
      Stage->ScheduleFlush();
    }
  } Close{this};
  Batch();
}

void TBatchStage::ScheduleFlush() {
  // The list, the label and the bar take up the batch right after it, while the worker goes on:
  // it waits only for the handlers, which just store what they got.
  if (FFlushQueued) return;
  FFlushQueued = true;
  QMetaObject::invokeMethod(
      FOwner,
      [this] {
        FFlushQueued = false;
        Flush();
      },
      Qt::QueuedConnection);
}

void TBatchStage::Flush() {
  if (FBar) {
    FShow.Bar(*FBar);
    FBar.reset();
  }
  if (FHasProgress) {
    FShow.Progress(FDone, FTotal, FProgressText);
    FHasProgress = false;
  }
  if (FStatus) {
    FShow.Status(*FStatus);
    FStatus.reset();
  }
  FShow.Rows();
}

void TBatchStage::Bar(int Value) {
  if (FInBatch)
    FBar = Value;
  else
    FShow.Bar(Value);
}

void TBatchStage::Progress(int32_t Done, int32_t Total, const std::string& Text) {
  if (!FInBatch) {
    FShow.Progress(Done, Total, Text);
    return;
  }
  FHasProgress = true;  // formatted once, for the batch's last report
  FDone = Done;
  FTotal = Total;
  FProgressText = Text;
}

void TBatchStage::Status(const QString& Text) {
  if (FInBatch)
    FStatus = Text;
  else
    FShow.Status(Text);
}

void TBatchStage::Rows() {
  if (!FInBatch) FShow.Rows();
}
