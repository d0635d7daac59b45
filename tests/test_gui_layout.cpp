// Tests of the main window, driven offscreen (gui_test.h): the window at rest and on the screen:
// caption, icon, sizes, texts that fit, the first texts and focus, the first place on a screen with
// its frame, every button in view on a small screen, the minimum size.
#include "gui_test.h"

namespace {

using namespace guitest;

TEST_F(GuiTest, WindowHasItsCaptionSizesAndPlaces) {
  EXPECT_EQ(Form->windowTitle(), "Sumbrix GUI v3.0 - KELM Checksum Calculator");
  EXPECT_EQ(Form->size(), QSize(1010, 700));
  EXPECT_EQ(Form->minimumSize(), TfrmMainProbe::DesignMinimum(*Form));

  const std::vector<std::pair<QWidget*, QRect>> Places = {
      {&Control<TRadioGroup>(*Form, "rgMode"), {12, 8, 200, 48}},
      {&Control<TRadioGroup>(*Form, "rgAlgo"), {224, 8, 340, 48}},
      {&Control<QPushButton>(*Form, "btnStart"), {884, 8, 114, 46}},
      {&Control<QPushButton>(*Form, "btnStop"), {884, 58, 114, 40}},
      {&Control<QPushButton>(*Form, "btnBrowseFile"), {766, 65, 106, 25}},
      {&Control<QCheckBox>(*Form, "chkRecurse"), {150, 98, 168, 19}},
      {&Control<QCheckBox>(*Form, "chkFileList"), {330, 98, 210, 19}},
      {&Control<QPushButton>(*Form, "btnBrowseFolder"), {560, 95, 130, 25}},
      {&Control<QCheckBox>(*Form, "chkOutput"), {12, 130, 176, 19}},
      {&Control<QLineEdit>(*Form, "edtOutput"), {200, 126, 560, 23}},
      {&Control<QPushButton>(*Form, "btnBrowseOutput"), {766, 125, 106, 25}},
      {&Control<QProgressBar>(*Form, "pbProgress"), {320, 10, 260, 18}},
      {&Control<QPushButton>(*Form, "btnExport"), {636, 6, 110, 28}},
      {&Control<QPushButton>(*Form, "btnOpenOutput"), {752, 6, 122, 28}},
      {&Control<QPushButton>(*Form, "btnOpenFolder"), {880, 6, 118, 28}},
  };
  for (const auto& [Control, Place] : Places)
    EXPECT_EQ(Control->geometry(), Place) << Control->metaObject()->className();
  EXPECT_EQ(Control<QLabel>(*Form, "lblInput").pos(), QPoint(12, 70));
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").geometry(),
            QRect(12, 0, 300, 40));  // left of the bar, text centred
  EXPECT_EQ(Control<QLabel>(*Form, "lblHint").pos(), QPoint(12, 158));
  EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").geometry().right(),
            759);  // its left edge may move for a wide caption
  EXPECT_EQ(Control<TPanel>(*Form, "pnlTop").geometry(), QRect(0, 0, 1010, 180));
  EXPECT_EQ(Control<TPanel>(*Form, "pnlBottom").height(), 40);
  EXPECT_EQ(Control<TLogView>(*Form, "memoLog").height(), 110);
  EXPECT_EQ(Control<QSplitter>(*Form, "splitLog").handleWidth(), 5);
  EXPECT_EQ(Control<QStatusBar>(*Form, "statusBar").geometry().bottom(), 699);
  EXPECT_EQ(Control<TPanel>(*Form, "pnlBottom").geometry().bottom() + 1,
            Control<QStatusBar>(*Form, "statusBar").y());
  EXPECT_GE(Control<QTableView>(*Form, "lvResults").columnWidth(0),
            90);  // widened just enough for "INVALID HASH"
  EXPECT_EQ(Control<QTableView>(*Form, "lvResults").columnWidth(1), 440);
  // The File column (designed 470) takes the rest, so the columns fit without a scroll bar.
  EXPECT_EQ(Control<QTableView>(*Form, "lvResults").columnWidth(0) + 440 +
                Control<QTableView>(*Form, "lvResults").columnWidth(2),
            Control<QTableView>(*Form, "lvResults").viewport()->width());

  // Right-anchored buttons keep their distance to the right edge; the log keeps its height.
  Form->resize(1200, 800);
  QCoreApplication::processEvents();
  EXPECT_EQ(Control<QPushButton>(*Form, "btnStart").geometry(), QRect(1200 - 126, 8, 114, 46));
  EXPECT_EQ(Control<QPushButton>(*Form, "btnStop").geometry(), QRect(1200 - 126, 58, 114, 40));
  EXPECT_EQ(Control<QPushButton>(*Form, "btnExport").x(), 1200 - 264 - 110);
  EXPECT_EQ(Control<QPushButton>(*Form, "btnOpenOutput").x(), 1200 - 136 - 122);
  EXPECT_EQ(Control<QPushButton>(*Form, "btnOpenFolder").x(), 1200 - 12 - 118);
  EXPECT_EQ(Control<QPushButton>(*Form, "btnBrowseFile").x(), 766);
  EXPECT_EQ(Control<TLogView>(*Form, "memoLog").height(), 110);
}

TEST(GuiIcon, ComesFromTheBuiltInPngsAtEverySize) {
  const QIcon Icon = ProgramIcon();
  for (const int Size : {16, 24, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(Icon.availableSizes().contains(QSize(Size, Size))) << Size;
    const QImage Image = Icon.pixmap(QSize(Size, Size)).toImage();
    ASSERT_EQ(Image.size(), QSize(Size, Size)) << Size;
    EXPECT_EQ(qAlpha(Image.pixel(0, 0)), 0) << Size;                // a transparent corner
    EXPECT_GT(qAlpha(Image.pixel(Size / 2, Size / 2)), 0) << Size;  // a drawn middle
  }
}

TEST_F(GuiTest, TextsFitTheirControls) {
  for (QWidget* Control : std::initializer_list<QWidget*>{
           &Control<QCheckBox>(*Form, "chkRecurse"), &Control<QCheckBox>(*Form, "chkFileList"),
           &Control<QCheckBox>(*Form, "chkOutput"), &Control<QPushButton>(*Form, "btnBrowseFile"),
           &Control<QPushButton>(*Form, "btnBrowseFolder"),
           &Control<QPushButton>(*Form, "btnExport"), &Control<QPushButton>(*Form, "btnOpenOutput"),
           &Control<QPushButton>(*Form, "btnOpenFolder")})
    EXPECT_LE(Control->sizeHint().width(), Control->width())
        << static_cast<QAbstractButton*>(Control)->text().toStdString();
  for (int Mode : {0, 1})
    for (bool List : {false, true}) {
      Control<TRadioGroup>(*Form, "rgMode").SetItemIndex(Mode);
      Control<QCheckBox>(*Form, "chkFileList").setChecked(List);
      TfrmMainProbe::UpdateControls(*Form);
      EXPECT_LT(Control<QLabel>(*Form, "lblInput").geometry().right(),
                Control<QLineEdit>(*Form, "edtInput").x())
          << Control<QLabel>(*Form, "lblInput").text().toStdString();
    }
  QLabel& Hint = Control<QLabel>(*Form, "lblHint");
  EXPECT_LE(Hint.fontMetrics().horizontalAdvance(Hint.text()), Hint.width());
  EXPECT_LE(Hint.geometry().right(), 1010 - 12);
  // At the minimum width the hint wraps, and its lines fit the label.
  Form->resize(TfrmMainProbe::DesignMinimum(*Form));
  QCoreApplication::processEvents();
  ASSERT_TRUE(Hint.wordWrap());
  EXPECT_LE(Hint.heightForWidth(Hint.width()), Hint.height());
  EXPECT_LE(Hint.geometry().right(), Control<TPanel>(*Form, "pnlTop").width() - 12);
  EXPECT_LE(
      Control<QTableView>(*Form, "lvResults").fontMetrics().horizontalAdvance("INVALID HASH") + 8,
      Control<QTableView>(*Form, "lvResults").columnWidth(0));
}

TEST_F(GuiTest, StartsIdleWithItsTextsAndFocusOrder) {
  EXPECT_EQ(LogLines(), QStringList({"KELM Checksum Calculator v3.0",
                                     "Ready. Pick an operation, choose input and press Start."}));
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Idle.");
  EXPECT_EQ(StatusText(), "Ready.");
  EXPECT_EQ(Control<TRadioGroup>(*Form, "rgMode").ItemIndex(), 0);
  EXPECT_EQ(Control<TRadioGroup>(*Form, "rgAlgo").ItemIndex(), 0);
  EXPECT_EQ(Control<QProgressBar>(*Form, "pbProgress").maximum(), 100);
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnStart").isEnabled());
  for (QWidget* Off : std::initializer_list<QWidget*>{
           &Control<QPushButton>(*Form, "btnStop"), &Control<QPushButton>(*Form, "btnExport"),
           &Control<QPushButton>(*Form, "btnOpenOutput"),
           &Control<QPushButton>(*Form, "btnOpenFolder"), &Control<QLineEdit>(*Form, "edtOutput"),
           &Control<QPushButton>(*Form, "btnBrowseOutput")})
    EXPECT_FALSE(Off->isEnabled());

  const std::vector<QWidget*> Order = {Control<TRadioGroup>(*Form, "rgMode").Button(0),
                                       Control<TRadioGroup>(*Form, "rgMode").Button(1),
                                       Control<TRadioGroup>(*Form, "rgAlgo").Button(0),
                                       Control<TRadioGroup>(*Form, "rgAlgo").Button(1),
                                       Control<TRadioGroup>(*Form, "rgAlgo").Button(2),
                                       &Control<QLineEdit>(*Form, "edtInput"),
                                       &Control<QPushButton>(*Form, "btnBrowseFile"),
                                       &Control<QPushButton>(*Form, "btnBrowseFolder"),
                                       &Control<QCheckBox>(*Form, "chkRecurse"),
                                       &Control<QCheckBox>(*Form, "chkFileList"),
                                       &Control<QCheckBox>(*Form, "chkOutput"),
                                       &Control<QLineEdit>(*Form, "edtOutput"),
                                       &Control<QPushButton>(*Form, "btnBrowseOutput"),
                                       &Control<QPushButton>(*Form, "btnStart"),
                                       &Control<QPushButton>(*Form, "btnStop"),
                                       &Control<QTableView>(*Form, "lvResults"),
                                       &Control<TLogView>(*Form, "memoLog"),
                                       &Control<QPushButton>(*Form, "btnExport"),
                                       &Control<QPushButton>(*Form, "btnOpenOutput"),
                                       &Control<QPushButton>(*Form, "btnOpenFolder")};
  QWidget* W = Order.front();
  for (size_t I = 1; I < Order.size(); ++I) {
    do W = W->nextInFocusChain();
    while (std::find(Order.begin(), Order.end(), W) == Order.end());
    EXPECT_EQ(W, Order[I]) << "after position " << I - 1;
  }
}

// The panels' controls that are shown at rest and during a job.
std::vector<QWidget*> PanelControls(TfrmMain& Form) {
  std::vector<QWidget*> Controls;
  for (QWidget* Panel : {static_cast<QWidget*>(&Control<TPanel>(Form, "pnlTop")),
                         static_cast<QWidget*>(&Control<TPanel>(Form, "pnlBottom"))})
    for (QWidget* Child : Panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (!Child->isHidden()) Controls.push_back(Child);
  return Controls;
}

// The panels' controls that overlap one another or leave their panel, by accessible name.
std::vector<std::string> LayoutFaults(TfrmMain& Form) {
  std::vector<std::string> Found;
  const std::vector<QWidget*> Controls = PanelControls(Form);
  for (QWidget* A : Controls) {
    const QRect Place = A->geometry();
    if (!A->parentWidget()->rect().contains(Place))
      Found.push_back(A->accessibleName().toStdString() + " clipped");
    for (QWidget* B : Controls)
      if (A < B && A->parentWidget() == B->parentWidget() && Place.intersects(B->geometry()))
        Found.push_back(A->accessibleName().toStdString() + " / " +
                        B->accessibleName().toStdString());
  }
  return Found;
}

// The panels' buttons, check boxes and radio buttons that are not wholly in view without
// scrolling the content, by accessible name.
std::vector<std::string> ButtonsOutOfView(TfrmMain& Form) {
  std::vector<std::string> Out;
  const QScrollArea& Content = Control<QScrollArea>(Form, "scrContent");
  QWidget* View = Content.viewport();
  if (Content.horizontalScrollBar()->isVisible()) Out.push_back("horizontal scroll bar");
  if (Content.verticalScrollBar()->isVisible()) Out.push_back("vertical scroll bar");
  for (QWidget* Panel : {static_cast<QWidget*>(&Control<TPanel>(Form, "pnlTop")),
                         static_cast<QWidget*>(&Control<TPanel>(Form, "pnlBottom"))})
    for (QAbstractButton* Button : Panel->findChildren<QAbstractButton*>())
      if (Button->isVisibleTo(&Form) &&
          !View->rect().contains(QRect(Button->mapTo(View, QPoint(0, 0)), Button->size())))
        Out.push_back(Button->accessibleName().toStdString());
  return Out;
}

// The first place of a window counts its frame: a frame the window system told is kept inside
// the area, centred; before it tells one (no margins), the place leaves room for the frames of
// the common window managers. Areas of a screen at 0,0, below a top panel, and of a second screen.
TEST(GuiPlace, TheFrameStaysInsideTheArea) {
  const QMargins Openbox(1, 20, 1, 5), Windows(8, 31, 8, 8), Gnome(0, 37, 0, 0), Kde(4, 30, 4, 4);
  const QRect Areas[] = {
      {0, 0, 800, 600}, {0, 40, 800, 560}, {1920, 0, 1024, 768}, {0, 0, 1920, 1200}};
  for (const QRect& Area : Areas)
    for (const QMargins& Told : {Openbox, Windows, Gnome, Kde, QMargins()}) {
      SCOPED_TRACE(QString("area %1,%2 %3x%4, frame %5 %6 %7 %8")
                       .arg(Area.x())
                       .arg(Area.y())
                       .arg(Area.width())
                       .arg(Area.height())
                       .arg(Told.left())
                       .arg(Told.top())
                       .arg(Told.right())
                       .arg(Told.bottom())
                       .toStdString());
      const QMargins Frame = PlacingFrame(Told);
      const QRect Place = CentredPlace(Area, QSize(1010, 700), Frame);
      EXPECT_EQ(Place.size(), QSize(1010, 700).boundedTo(Area.marginsRemoved(Frame).size()));
      const QRect Framed = Place.marginsAdded(Frame);
      EXPECT_TRUE(Area.contains(Framed));
      EXPECT_LE(std::abs(Framed.center().x() - Area.center().x()), 1);
      EXPECT_LE(std::abs(Framed.center().y() - Area.center().y()), 1);
      // Before the window system tells the frame, any of these frames fits around the place.
      if (Told.isNull()) {
        for (const QMargins& Real : {Openbox, Windows, Gnome, Kde})
          EXPECT_TRUE(Area.contains(Place.marginsAdded(Real)));
      }
    }
}

// Whatever the test screen: the window's frame fits the available area and is centred in it;
// where the designed size fits, it is kept, and the minimum is kept wherever it fits. So it is
// for a window not shown yet.
TEST_F(GuiTest, FirstPlaceFitsAndIsCentredOnTheScreen) {
  const QRect Area = Form->screen()->availableGeometry();
  {
    TfrmMain Hidden;
    EXPECT_TRUE(Area.contains(Hidden.frameGeometry()))
        << Hidden.frameGeometry().x() << "," << Hidden.frameGeometry().y() << " "
        << Hidden.frameGeometry().width() << "x" << Hidden.frameGeometry().height();
  }
  const QRect Frame = Form->frameGeometry();
  const QSize Margins = Frame.size() - Form->size();
  const QSize Room = Area.size() - Margins;
  SCOPED_TRACE(QString("screen %1x%2").arg(Area.width()).arg(Area.height()).toStdString());
  EXPECT_TRUE(Area.contains(Frame));
  EXPECT_LE(std::abs(Frame.center().x() - Area.center().x()), 1);
  EXPECT_LE(std::abs(Frame.center().y() - Area.center().y()), 1);
  EXPECT_EQ(Form->size(), QSize(1010, 700).boundedTo(Room));
  EXPECT_EQ(Form->minimumSize(), TfrmMainProbe::DesignMinimum(*Form).boundedTo(Room));
  // On a screen too small for the minimum, the content scrolls instead of overlapping.
  QCoreApplication::processEvents();
  const QSize Content = Control<QScrollArea>(*Form, "scrContent").widget()->size();
  EXPECT_GE(Content.width(), TfrmMainProbe::DesignMinimum(*Form).width());
  EXPECT_EQ(Control<QScrollArea>(*Form, "scrContent").horizontalScrollBar()->isVisible(),
            Room.width() < TfrmMainProbe::DesignMinimum(*Form).width());
  // Where the minimum fits, as on an 800x600 screen, every button is in view without scrolling.
  if (Room.width() >= TfrmMainProbe::DesignMinimum(*Form).width() &&
      Room.height() >= TfrmMainProbe::DesignMinimum(*Form).height()) {
    EXPECT_EQ(ButtonsOutOfView(*Form), std::vector<std::string>());
  }
}

// Where an 800x600 screen leaves the window room (with the offscreen frame, Openbox's, the estimate
// used before a frame is known, Windows' beside its task bar), every button is whole and in view
// without scrolling, no control overlaps another and the edits keep room for a path. From the
// wide width on, the designed places; one pixel narrower, the narrow arrangement.
TEST_F(GuiTest, EveryButtonIsInViewOnAnEightHundredBySixHundredScreen) {
  struct TCase {
    const char* Frame;
    QSize Size;
  };
  const TCase Cases[] = {{"offscreen", {796, 596}},
                         {"Openbox", {798, 575}},
                         {"the estimate", {784, 552}},
                         {"Windows with a task bar", {784, 521}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Frame);
    Form->resize(C.Size);
    for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
    ASSERT_EQ(Form->size(), C.Size);
    EXPECT_EQ(ButtonsOutOfView(*Form), std::vector<std::string>());
    EXPECT_EQ(LayoutFaults(*Form), std::vector<std::string>());
    EXPECT_GE(Control<QLineEdit>(*Form, "edtInput").width(), 200);
    EXPECT_GE(Control<QLineEdit>(*Form, "edtOutput").width(), 200);
    EXPECT_GE(Control<QTableView>(*Form, "lvResults").viewport()->height(),
              5 * Control<QTableView>(*Form, "lvResults").verticalHeader()->defaultSectionSize());
  }
  Form->resize(TfrmMainProbe::WideWidth(*Form), 700);
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  const std::vector<std::pair<QWidget*, QRect>> Places = {
      {&Control<QPushButton>(*Form, "btnBrowseFile"), {766, 65, 106, 25}},
      {&Control<QLineEdit>(*Form, "edtOutput"), {200, 126, 560, 23}},
      {&Control<QPushButton>(*Form, "btnBrowseOutput"), {766, 125, 106, 25}},
      {&Control<QProgressBar>(*Form, "pbProgress"), {320, 10, 260, 18}},
      {&Control<TPanel>(*Form, "pnlTop"), {0, 0, TfrmMainProbe::WideWidth(*Form), 180}},
  };
  for (const auto& [Control, Place] : Places)
    EXPECT_EQ(Control->geometry(), Place) << Control->metaObject()->className();
  EXPECT_EQ(Control<QPushButton>(*Form, "btnStop").size(), QSize(114, 40));
  EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").geometry().right(), 759);
  EXPECT_FALSE(Control<QLabel>(*Form, "lblHint").wordWrap());
  EXPECT_EQ(LayoutFaults(*Form), std::vector<std::string>());
  Form->resize(TfrmMainProbe::WideWidth(*Form) - 1, 700);
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  EXPECT_TRUE(Control<QLabel>(*Form, "lblHint").wordWrap());
  EXPECT_EQ(LayoutFaults(*Form), std::vector<std::string>());
  EXPECT_EQ(ButtonsOutOfView(*Form), std::vector<std::string>());
}

// At the minimum size no control overlaps another or leaves its panel; one pixel narrower, one
// would. The figure is the smallest width at which the narrow arrangement keeps the design's
// smallest gap, the edits their room for a path and the progress bar its room; the height is the
// smallest at which the list shows five rows.
TEST_F(GuiTest, MinimumSizeLeavesEveryControlWhole) {
  const QSize Minimum = TfrmMainProbe::DesignMinimum(*Form);
  auto Overlaps = [&](int Width) {
    Form->resize(Width, Minimum.height());
    QCoreApplication::processEvents();
    return LayoutFaults(*Form);
  };
  if (Form->screen()->availableGeometry().width() < Minimum.width())
    GTEST_SKIP() << "screen narrower than the minimum";
  EXPECT_LT(Minimum.width(), TfrmMainProbe::WideWidth(*Form));
  EXPECT_EQ(Overlaps(Minimum.width()), std::vector<std::string>());
  EXPECT_GE(Control<QTableView>(*Form, "lvResults").viewport()->height(),
            5 * Control<QTableView>(*Form, "lvResults").verticalHeader()->defaultSectionSize());
  Form->setMinimumSize(0, 0);
  Control<QScrollArea>(*Form, "scrContent").widget()->setMinimumSize(0, 0);
  Form->resize(Minimum.width(), Minimum.height() - 1);
  QCoreApplication::processEvents();
  EXPECT_LT(Control<QTableView>(*Form, "lvResults").viewport()->height(),
            5 * Control<QTableView>(*Form, "lvResults").verticalHeader()->defaultSectionSize());
  EXPECT_FALSE(Overlaps(Minimum.width() - 6 - 1).empty());  // the design's smallest gap less one
  // The longest end text takes two lines at most, left of the progress bar.
  QLabel& Current = Control<QLabel>(*Form, "lblCurrent");
  Current.setText(
      "Calculate stopped by an error. The checksum file was not written.  ** check the failures "
      "**");
  EXPECT_LE(Current.heightForWidth(Current.width()), Current.height());
  // The list keeps room for rows between the panels and the log.
  EXPECT_GE(Control<QTableView>(*Form, "lvResults").viewport()->height(),
            5 * Control<QTableView>(*Form, "lvResults").verticalHeader()->defaultSectionSize());
  EXPECT_EQ(Control<TLogView>(*Form, "memoLog").height(), 110);
}

}  // namespace
