// sumbrix-gui-bench: measures the real main window on real jobs (run it under a display or
// Xvfb). Not installed.
//   calc DIR        CRC calculate job over DIR, recursing: wall time from Start to the end
//   verify FILE     verify job over a checksum file: rows, wall time, peak memory
//   respond FILE    SHA-512 calculate job over FILE while a click and a repaint are posted to
//                   the window every 200 ms: the slowest answer to each; then Stop is
//                   clicked 1 s after the start of a second such job: time to the job's end
//   stopend FILE    verify job over a checksum file of missing records: Stop is clicked once
//                   the log holds 1000 names of its "Missing:" list; time from the click to the
//                   job's end
// verify and stopend also say how long before the job's end the progress bar was full.
// The source builds against earlier versions of the window too (a log pane that is a
// QPlainTextEdit), so that one bench measures before and after.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "resultmodel.h"
#include "ucontrols.h"
#include "umain.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

// Resident memory now, after handing freed heap back to the system.
long RssKiB() {
  malloc_trim(0);
  long Pages = 0, Resident = 0;
  if (FILE* Statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(Statm, "%ld %ld", &Pages, &Resident) != 2) Resident = 0;
    std::fclose(Statm);
  }
  return Resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// User and system time of the whole process so far, in seconds.
double CpuSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

long PeakRssKiB() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

// Records when posted clicks and requested repaints reach the window.
class TProbe : public QObject {
public:
  Clock::time_point ClickPosted, PaintRequested;
  bool ClickPending = false, PaintPending = false;
  std::vector<double> ClickMs, PaintMs;

protected:
  bool eventFilter(QObject* Target, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonPress && ClickPending) {
      ClickPending = false;
      ClickMs.push_back(Ms(Clock::now() - ClickPosted));
    } else if (Event->type() == QEvent::Paint && PaintPending) {
      PaintPending = false;
      PaintMs.push_back(Ms(Clock::now() - PaintRequested));
    }
    return QObject::eventFilter(Target, Event);
  }
};

// Lines of the log pane, whichever widget holds it.
template <typename TLog>
int LogLineCount(TLog* Log) {
  if constexpr (requires { Log->LineCount(); })
    return Log->LineCount();
  else
    return Log->blockCount();
}

}  // namespace

int main(int argc, char** argv) {
  platform::KeepLargeBlocksApart();  // as the program does
  QApplication App(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: sumbrix-gui-bench calc DIR | verify FILE | respond FILE | stopend FILE\n");
    return 2;
  }
  const std::string Mode = argv[1];
  TfrmMain Form;
  Form.ShowMessage = [](QMessageBox::Icon, const QString& Text) {
    std::fprintf(stderr, "message: %s\n", Text.toUtf8().constData());
    return QMessageBox::Yes;
  };
  Form.show();
  for (int I = 0; I < 20; ++I) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const long BaseRss = PeakRssKiB();

  TProbe Probe;
  QTimer Poke;
  if (Mode == "calc") {
    Form.chkRecurse->setChecked(true);
  } else if (Mode == "verify" || Mode == "stopend") {
    Form.rgMode->SetItemIndex(1);
    Form.UpdateControls();
  } else if (Mode == "respond") {
    Form.rgAlgo->SetItemIndex(2);
    QWidget* Target = Form.memoLog->viewport();
    Target->installEventFilter(&Probe);
    Form.installEventFilter(&Probe);
    QObject::connect(&Poke, &QTimer::timeout, [&, Target] {
      if (!Probe.ClickPending) {
        Probe.ClickPosted = Clock::now();
        Probe.ClickPending = true;
        const QPointF At(20, 20);
        QCoreApplication::postEvent(Target, new QMouseEvent(QEvent::MouseButtonPress, At, Target->mapToGlobal(At),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(Target, new QMouseEvent(QEvent::MouseButtonRelease, At, Target->mapToGlobal(At),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
      }
      if (!Probe.PaintPending) {
        Probe.PaintRequested = Clock::now();
        Probe.PaintPending = true;
        Form.update();
      }
    });
  } else {
    std::fprintf(stderr, "unknown mode %s\n", Mode.c_str());
    return 2;
  }

  // Time of every 20,000 rows, to show whether a row costs more as the list grows.
  auto Chunk = Clock::now();
  QObject::connect(Form.Results, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int First, int Last) {
    if ((Last + 1) / 20000 > First / 20000) {  // rows come in batches: a block ends in this one
      std::printf("rows %d: %.3f s for the last 20000\n", (Last + 1) / 20000 * 20000,
                  Ms(Clock::now() - Chunk) / 1000.0);
      std::fflush(stdout);
      Chunk = Clock::now();
    }
  });

  // When the bar first showed full while the job still ran.
  std::optional<Clock::time_point> BarFull;
  QObject::connect(Form.pbProgress, &QProgressBar::valueChanged, [&](int Value) {
    if (!BarFull && Form.HasThread() && Value == Form.pbProgress->maximum() && Value > 0) BarFull = Clock::now();
  });
  // stopend: Stop once the end list is under way (the log holds the heading and 1000 names).
  std::optional<Clock::time_point> StopClicked;
  QTimer StopWatch;
  QObject::connect(&StopWatch, &QTimer::timeout, [&] {
    if (StopClicked || LogLineCount(Form.memoLog) < 1010) return;
    StopClicked = Clock::now();
    Form.btnStop->click();
  });
  if (Mode == "stopend") StopWatch.start(1);

  Form.edtInput->setText(QString::fromLocal8Bit(argv[2]));
  const auto Started = Clock::now();
  const double CpuAtStart = CpuSeconds();
  Form.btnStart->click();
  if (Mode == "respond") Poke.start(200);
  // The window's own event loop, as in the program (processEvents in a loop would spin a CPU that
  // the worker needs); a 2 ms check notices the end.
  QEventLoop Loop;
  QTimer EndCheck;
  QObject::connect(&EndCheck, &QTimer::timeout, [&] {
    if (!Form.HasThread()) Loop.quit();
  });
  EndCheck.start(2);
  Loop.exec();
  const auto Ended = Clock::now();
  const double Seconds = Ms(Ended - Started) / 1000.0;
  Poke.stop();
  StopWatch.stop();

  std::printf("rows %d, %.3f s from Start to the end (cpu %.3f s); peak RSS %ld KiB (%ld KiB before the job)\n",
              Form.Results->rowCount(), Seconds, CpuSeconds() - CpuAtStart, PeakRssKiB(), BaseRss);
  std::printf("label: %s\n", Form.lblCurrent->text().toUtf8().constData());
  if (Mode == "verify" || Mode == "stopend") {
    if (BarFull)
      std::printf("bar full %.3f s before the end\n", Ms(Ended - *BarFull) / 1000.0);
    else
      std::printf("bar full only at the end\n");
  }
  if (Mode == "stopend") {
    if (StopClicked)
      std::printf("stop during the end list: the job ended %.1f ms after the click, log %d lines\n",
                  Ms(Ended - *StopClicked), LogLineCount(Form.memoLog));
    else
      std::printf("stop during the end list: the job ended before the list was under way\n");
  }
  if (Mode == "verify") {
    const long All = RssKiB();
    Form.memoLog->clear();
    const long WithoutLog = RssKiB();
    Form.Results->Clear();
    std::printf("resident now %ld KiB: log %ld KiB, rows %ld KiB, the rest %ld KiB\n", All, All - WithoutLog,
                WithoutLog - RssKiB(), RssKiB());
  }
  if (Mode == "respond") {
    // Stop during the file: from the click to the job's end.
    Form.btnStart->click();
    Clock::time_point Clicked;
    QTimer::singleShot(1000, [&] {
      Clicked = Clock::now();
      Form.btnStop->click();
    });
    QEventLoop StopLoop;
    QTimer StopCheck;
    QObject::connect(&StopCheck, &QTimer::timeout, [&] {
      if (!Form.HasThread()) StopLoop.quit();
    });
    StopCheck.start(1);
    StopLoop.exec();
    std::printf("stop: the job ended %.1f ms after the click (%s)\n", Ms(Clock::now() - Clicked),
                Form.lblCurrent->text().toUtf8().constData());
    for (auto* Times : {&Probe.ClickMs, &Probe.PaintMs}) {
      std::sort(Times->begin(), Times->end());
      if (Times->empty()) continue;
      std::printf("%s: %zu answered, median %.1f ms, 95%% %.1f ms, slowest %.1f ms, over 100 ms: %ld\n",
                  Times == &Probe.ClickMs ? "clicks" : "repaints", Times->size(), (*Times)[Times->size() / 2],
                  (*Times)[Times->size() * 95 / 100], Times->back(),
                  static_cast<long>(std::count_if(Times->begin(), Times->end(), [](double T) { return T > 100; })));
    }
  }
  return 0;
}
