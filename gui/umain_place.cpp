// The main window below its designed width and on its screen: the narrowest and lowest it may be,
// the top and bottom panels arranged for a narrow window, and its first place, centred with its
// frame on the screen it opens on.
#include "umain.h"
#include "umain_sizes.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>
#include <utility>

#include "ucontrols.h"

// ---- narrower than the design ----

int TfrmMain::NarrowestWidth() const {
  // From the designed places: the groups left of the column of Start and Stop, the edits at least
  // MinEditWidth wide between their captions and their Browse buttons, which keep the smallest gap
  // to that column, Browse folder... (under Stop) inside the right margin, and the progress bar at
  // least MinBarWidth wide left of the bottom buttons.
  const int Column = DesignWidth - btnStart->x();
  const int Margin = DesignWidth - btnStart->geometry().right() - 1;
  const int BrowseAndColumn = btnBrowseFile->width() + Gap + Column;
  int Width = rgAlgo->geometry().right() + 1 + Gap + Column;
  Width = std::max(Width, btnBrowseFolder->geometry().right() + 1 + Margin);
  Width = std::max(Width, edtInput->x() + MinEditWidth + Gap + BrowseAndColumn);
  Width = std::max(Width, edtOutput->x() + MinEditWidth + Gap + BrowseAndColumn);
  Width = std::max(Width, pbProgress->x() + MinBarWidth + Gap + DesignWidth - btnExport->x());
  return Width;
}

int TfrmMain::MinimumHeight() const {
  const int ListRows = lvResults->horizontalHeader()->sizeHint().height() +
                       5 * lvResults->verticalHeader()->defaultSectionSize() +
                       2 * lvResults->frameWidth();
  return FNarrowTopHeight + ListRows + splitLog->handleWidth() + LogHeight + pnlBottom->height() +
         statusBar->sizeHint().height();
}

void TfrmMain::FitNarrowHint(int Width) {
  // The hint wraps in its own font at narrow widths: as many lines as it takes at the narrowest.
  const QRect Lines = QFontMetrics(FHintFont).boundingRect(
      QRect(0, 0, Width - 2 * lblHint->x(), 10000), Qt::TextWordWrap, lblHint->text());
  FNarrowHintHeight = Lines.height();
  FNarrowTopHeight = pnlTop->height() - FWideHintSize.height() + FNarrowHintHeight;
  FTopHeight = pnlTop->height();
  FStopHeight = btnStop->height();
  FBrowseLeft = btnBrowseFile->x();
  FBarWidth = pbProgress->width();
}

void TfrmMain::ArrangeTop() {
  // At FWideWidth and wider: the designed places, Start and Stop at their distance to the right
  // edge. Narrower: Browse file... and "..." keep the smallest gap to the column of Start and Stop
  // and the edits give up their width; Stop gets shorter where Browse folder... comes under it,
  // and the hint wraps in its own font.
  if (FWideWidth == 0) return;  // still being built
  const int Width = pnlTop->width();
  const bool Narrow = Width < FWideWidth;
  const int Column = btnStart->x();
  const int BrowseLeft = Narrow ? Column - Gap - btnBrowseFile->width() : FBrowseLeft;
  btnBrowseFile->move(BrowseLeft, btnBrowseFile->y());
  btnBrowseOutput->move(BrowseLeft, btnBrowseOutput->y());
  for (QLineEdit* Edit : {edtInput, edtOutput})
    Edit->resize(std::max(MinEditWidth, BrowseLeft - Gap - Edit->x()), Edit->height());
  const bool FolderUnderStop = Column < btnBrowseFolder->geometry().right() + 1 + Gap;
  btnStop->resize(btnStop->width(), Narrow && FolderUnderStop
                                        ? btnBrowseFolder->y() - Gap - btnStop->y()
                                        : FStopHeight);
  lblHint->setWordWrap(Narrow);
  lblHint->setAlignment(Narrow ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
  lblHint->setFont(Narrow ? FHintFont : FWideHintFont);
  lblHint->resize(Narrow ? QSize(Width - 2 * lblHint->x(), FNarrowHintHeight) : FWideHintSize);
  pnlTop->setFixedHeight(Narrow ? FNarrowTopHeight : FTopHeight);
}

void TfrmMain::ArrangeBottom() {
  // The progress bar gives up its width to the buttons anchored to the right edge.
  if (FWideWidth == 0) return;
  pbProgress->resize(std::clamp(btnExport->x() - Gap - pbProgress->x(), MinBarWidth, FBarWidth),
                     pbProgress->height());
}

// ---- size and place ----

int TfrmMain::MinimumWidth() const {
  // Each control anchored to the right keeps at least the design's smallest gap (6) to every
  // fixed control beside it, and no fixed control is clipped.
  constexpr int Gap = 6;
  int Width = 0;
  for (const TPanel* Panel : {pnlTop, pnlBottom}) {
    const std::vector<QWidget*> Anchored = Panel->Anchored();
    for (QWidget* Fixed : Panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (std::find(Anchored.begin(), Anchored.end(), Fixed) != Anchored.end()) continue;
      const QRect Place = Fixed->geometry();
      Width = std::max(Width, Place.right() + 1);
      for (QWidget* Right : Anchored) {
        const QRect Other = Right->geometry();
        if (Other.top() > Place.bottom() || Other.bottom() < Place.top()) continue;
        // Right's left edge is at Width - (1010 - Other.left()) once the panel is Width wide.
        Width = std::max(Width, Place.right() + 1 + Gap + (1010 - Other.left()));
      }
    }
  }
  return Width;
}

QMargins PlacingFrame(const QMargins& Frame) {
  // A title bar of 40 and borders of 8 exceed those of the common window managers (Windows: 31
  // and 8; GNOME, KDE, Openbox: 20 to 37 and 0 to 5).
  return Frame.isNull() ? QMargins(8, 40, 8, 8) : Frame;
}

QRect CentredPlace(const QRect& Area, const QSize& Wanted, const QMargins& Frame) {
  const QSize Size = Wanted.boundedTo(Area.marginsRemoved(Frame).size()).expandedTo(QSize(1, 1));
  const QSize Framed = Size.grownBy(Frame);
  const QPoint FrameAt =
      Area.topLeft() + QPoint(std::max(0, (Area.width() - Framed.width()) / 2),
                              std::max(0, (Area.height() - Framed.height()) / 2));
  return QRect(FrameAt + QPoint(Frame.left(), Frame.top()), Size);
}

QMargins TfrmMain::FrameMargins() const {
  const QRect Frame = frameGeometry(), Inner = geometry();
  return QMargins(Inner.left() - Frame.left(), Inner.top() - Frame.top(),
                  Frame.right() - Inner.right(), Frame.bottom() - Inner.bottom());
}

void TfrmMain::CentreFrame() {
  QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!Screen) return;
  // The frame as the window system tells it; before it does (an X window manager frames the window
  // only once it is shown), an estimate, so that the first place already keeps the title bar and
  // the borders on the screen.
  FCentredMargins = FrameMargins();
  const QMargins Frame = PlacingFrame(FCentredMargins);
  const QRect Area = Screen->availableGeometry();
  setMinimumSize(FDesignMinimum.boundedTo(Area.marginsRemoved(Frame).size()));
  setGeometry(CentredPlace(Area, FirstSize, Frame));
}

void TfrmMain::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (FShownAt >= 0) return;
  FShownAt = QDateTime::currentMSecsSinceEpoch();
  CentreFrame();
  // The window system may tell the frame's size only later, with or without a move; a busy window
  // manager frames the window late.
  for (int Delay : {0, 100, 500, 1000, 1900})
    QTimer::singleShot(Delay, this, [this] { RecentreForNewFrame(); });
}

void TfrmMain::moveEvent(QMoveEvent* Event) {
  QWidget::moveEvent(Event);
  RecentreForNewFrame();
}

void TfrmMain::RecentreForNewFrame() {
  // Only in the first two seconds, and only when the frame's margins changed: a move by the
  // user never changes them.
  if (FShownAt < 0 || QDateTime::currentMSecsSinceEpoch() - FShownAt > 2000) return;
  if (FrameMargins() != FCentredMargins) CentreFrame();
}
