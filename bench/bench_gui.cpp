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
// The bench finds the window's controls by their object names, as an automation tool does, and
// reaches the rest of what the window keeps to itself through its own TfrmMainProbe; it builds
// against earlier versions of the window too, back to those whose controls carry those names and
// whose desktop is replaced through ReplaceDesktop, so that one bench measures before and after.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "resultmodel.h"
#include "ucontrols.h"
#include "umain.h"

// The bench's door to what the window keeps to itself (TfrmMain's friend): its rows' model, whether
// its worker is still there, and the enabling of the controls after an option set directly.
struct TfrmMainProbe {
  static TResultModel& Results(TfrmMain& Form) { return *Form.Results; }
  static bool HasThread(const TfrmMain& Form) { return Form.HasThread(); }
  static void UpdateControls(TfrmMain& Form) { Form.UpdateControls(); }
};

namespace {

// The window's control of kind T whose object name is Name; a missing one stops the bench, naming
// it.
template <class T>
T& Control(const QWidget& Window, const char* Name) {
  T* Found = Window.findChild<T*>(QString::fromLatin1(Name));
  if (!Found) {
    std::fprintf(stderr, "the window has no %s named %s\n", T::staticMetaObject.className(), Name);
    std::abort();
  }
  return *Found;
}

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

// What a run watches while its job runs.
struct TWatch {
  TProbe Probe;
  QTimer Poke;       // respond: a click and a repaint posted to the window every 200 ms
  QTimer StopWatch;  // stopend: Stop clicked once the end list is under way
  Clock::time_point Chunk;
  std::optional<Clock::time_point> BarFull, StopClicked;
};

// respond: posts a click to the log and asks for a repaint of the window whenever the last ones
// have arrived, once Poke runs.
void PokeTheWindow(TfrmMain& Form, TWatch& Watch) {
  QWidget* Target = Control<TLogView>(Form, "memoLog").viewport();
  Target->installEventFilter(&Watch.Probe);
  Form.installEventFilter(&Watch.Probe);
  TProbe& Probe = Watch.Probe;
  QObject::connect(&Watch.Poke, &QTimer::timeout, [&Form, &Probe, Target] {
    if (!Probe.ClickPending) {
      Probe.ClickPosted = Clock::now();
      Probe.ClickPending = true;
      const QPointF At(20, 20);
      QCoreApplication::postEvent(
          Target, new QMouseEvent(QEvent::MouseButtonPress, At, Target->mapToGlobal(At),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::postEvent(
          Target, new QMouseEvent(QEvent::MouseButtonRelease, At, Target->mapToGlobal(At),
                                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    if (!Probe.PaintPending) {
      Probe.PaintRequested = Clock::now();
      Probe.PaintPending = true;
      Form.update();
    }
  });
}

// Sets the window's options for Mode; false for an unknown mode.
bool ChooseMode(TfrmMain& Form, const std::string& Mode, TWatch& Watch) {
  if (Mode == "calc") {
    Control<QCheckBox>(Form, "chkRecurse").setChecked(true);
  } else if (Mode == "verify" || Mode == "stopend") {
    Control<TRadioGroup>(Form, "rgMode").SetItemIndex(1);
    TfrmMainProbe::UpdateControls(Form);
  } else if (Mode == "respond") {
    Control<TRadioGroup>(Form, "rgAlgo").SetItemIndex(2);
    PokeTheWindow(Form, Watch);
  } else {
    return false;
  }
  return true;
}

// Prints the time of every 20,000 rows, to show whether a row costs more as the list grows, and
// notes when the bar first showed full while the job still ran; for stopend, clicks Stop once
// the end list is under way (the log holds the heading and 1000 names).
void WatchTheJob(TfrmMain& Form, const std::string& Mode, TWatch& Watch) {
  Watch.Chunk = Clock::now();
  QObject::connect(
      &TfrmMainProbe::Results(Form), &QAbstractItemModel::rowsInserted,
      [&Watch](const QModelIndex&, int First, int Last) {
        if ((Last + 1) / 20000 > First / 20000) {  // rows come in batches: a block ends in this one
          std::printf("rows %d: %.3f s for the last 20000\n", (Last + 1) / 20000 * 20000,
                      Ms(Clock::now() - Watch.Chunk) / 1000.0);
          std::fflush(stdout);
          Watch.Chunk = Clock::now();
        }
      });
  QProgressBar& Bar = Control<QProgressBar>(Form, "pbProgress");
  QObject::connect(&Bar, &QProgressBar::valueChanged, [&Form, &Watch, &Bar](int Value) {
    if (!Watch.BarFull && TfrmMainProbe::HasThread(Form) && Value == Bar.maximum() && Value > 0)
      Watch.BarFull = Clock::now();
  });
  TLogView& Log = Control<TLogView>(Form, "memoLog");
  QPushButton& Stop = Control<QPushButton>(Form, "btnStop");
  QObject::connect(&Watch.StopWatch, &QTimer::timeout, [&Log, &Stop, &Watch] {
    if (Watch.StopClicked || Log.LineCount() < 1010) return;
    Watch.StopClicked = Clock::now();
    Stop.click();
  });
  if (Mode == "stopend") Watch.StopWatch.start(1);
}

// Runs the window's own event loop until its job has ended, as in the program (processEvents in
// a loop would spin a CPU that the worker needs); a check every CheckMs notices the end.
Clock::time_point RunToEnd(TfrmMain& Form, int CheckMs) {
  QEventLoop Loop;
  QTimer EndCheck;
  QObject::connect(&EndCheck, &QTimer::timeout, [&] {
    if (!TfrmMainProbe::HasThread(Form)) Loop.quit();
  });
  EndCheck.start(CheckMs);
  Loop.exec();
  return Clock::now();
}

void ReportBarAndStop(TfrmMain& Form, const std::string& Mode, const TWatch& Watch,
                      Clock::time_point Ended) {
  if (Mode == "verify" || Mode == "stopend") {
    if (Watch.BarFull)
      std::printf("bar full %.3f s before the end\n", Ms(Ended - *Watch.BarFull) / 1000.0);
    else
      std::printf("bar full only at the end\n");
  }
  if (Mode == "stopend") {
    if (Watch.StopClicked)
      std::printf("stop during the end list: the job ended %.1f ms after the click, log %d lines\n",
                  Ms(Ended - *Watch.StopClicked), Control<TLogView>(Form, "memoLog").LineCount());
    else
      std::printf("stop during the end list: the job ended before the list was under way\n");
  }
}

// verify: what the log and the rows hold of the resident memory (the rows with the checksum
// file's lines, which they and the log's end lists refer to).
void ReportMemory(TfrmMain& Form) {
  const long All = RssKiB();
  Control<TLogView>(Form, "memoLog").clear();
  const long WithoutLog = RssKiB();
  TfrmMainProbe::Results(Form).Clear();
  std::printf(
      "resident now %ld KiB: log %ld KiB, rows and checksum lines %ld KiB, the rest %ld KiB\n", All,
      All - WithoutLog, WithoutLog - RssKiB(), RssKiB());
}

// respond: Stop during the file, from the click to the job's end; then how fast the clicks and
// repaints of the first job were answered.
void ReportResponses(TfrmMain& Form, TProbe& Probe) {
  Control<QPushButton>(Form, "btnStart").click();
  QPushButton& Stop = Control<QPushButton>(Form, "btnStop");
  Clock::time_point Clicked;
  QTimer::singleShot(1000, [&] {
    Clicked = Clock::now();
    Stop.click();
  });
  const Clock::time_point Ended = RunToEnd(Form, 1);
  std::printf("stop: the job ended %.1f ms after the click (%s)\n", Ms(Ended - Clicked),
              Control<QLabel>(Form, "lblCurrent").text().toUtf8().constData());
  for (auto* Times : {&Probe.ClickMs, &Probe.PaintMs}) {
    std::sort(Times->begin(), Times->end());
    if (Times->empty()) continue;
    std::printf(
        "%s: %zu answered, median %.1f ms, 95%% %.1f ms, slowest %.1f ms, over 100 ms: %ld\n",
        Times == &Probe.ClickMs ? "clicks" : "repaints", Times->size(), (*Times)[Times->size() / 2],
        (*Times)[Times->size() * 95 / 100], Times->back(),
        static_cast<long>(
            std::count_if(Times->begin(), Times->end(), [](double T) { return T > 100; })));
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::KeepLargeBlocksApart();  // as the program does
  QApplication App(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: sumbrix-gui-bench calc DIR | verify FILE | respond FILE | stopend FILE\n");
    return 2;
  }
  const std::string Mode = argv[1];
  TfrmMain Form;
  TfrmMain::TDesktop Desktop;
  Desktop.ShowMessage = [](QMessageBox::Icon, const QString& Text) {
    std::fprintf(stderr, "message: %s\n", Text.toUtf8().constData());
    return QMessageBox::Yes;
  };
  Form.ReplaceDesktop(std::move(Desktop));
  Form.show();
  for (int I = 0; I < 20; ++I) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const long BaseRss = PeakRssKiB();

  TWatch Watch;
  if (!ChooseMode(Form, Mode, Watch)) {
    std::fprintf(stderr, "unknown mode %s\n", Mode.c_str());
    return 2;
  }
  WatchTheJob(Form, Mode, Watch);

  Control<QLineEdit>(Form, "edtInput").setText(QString::fromLocal8Bit(argv[2]));
  QPushButton& Start = Control<QPushButton>(Form, "btnStart");
  const auto Started = Clock::now();
  const double CpuAtStart = CpuSeconds();
  Start.click();
  if (Mode == "respond") Watch.Poke.start(200);
  const auto Ended = RunToEnd(Form, 2);
  const double Seconds = Ms(Ended - Started) / 1000.0;
  Watch.Poke.stop();
  Watch.StopWatch.stop();

  std::printf(
      "rows %d, %.3f s from Start to the end (cpu %.3f s); peak RSS %ld KiB (%ld KiB before the "
      "job)\n",
      TfrmMainProbe::Results(Form).rowCount(), Seconds, CpuSeconds() - CpuAtStart, PeakRssKiB(),
      BaseRss);
  std::printf("label: %s\n", Control<QLabel>(Form, "lblCurrent").text().toUtf8().constData());
  ReportBarAndStop(Form, Mode, Watch, Ended);
  if (Mode == "verify") ReportMemory(Form);
  if (Mode == "respond") ReportResponses(Form, Watch.Probe);
  return 0;
}
