// Tests of the main window, driven offscreen (gui_test.h): keyboard use: the Tab order, Enter, Alt
// and access keys, Stop by keyboard.
#include "gui_test.h"

namespace {

using namespace guitest;

// Joining the accessible name to the class name lets two stops with the same name still compare as
// different, and a failed comparison shows readable text. A null pointer gives "none", so lost
// focus appears in the list as an entry of its own.
QString NameOf(QWidget* Control) {
  return Control ? Control->accessibleName() + " (" + Control->metaObject()->className() + ")"
                 : QString("none");
}

// The widget that has the keyboard focus after each Tab (or Shift+Tab) from the input edit, up to
// and including the input edit again.
QStringList TabCycle(TfrmMain& Form, bool Backwards) {
  Control<QLineEdit>(Form, "edtInput").setFocus(Qt::TabFocusReason);
  QStringList Seen;
  // The bound ends the loop if focus never comes back to the input edit. The full cycle expected
  // below has 16 stops, so 40 leaves ample room and a trapped focus shows up as a long, wrong
  // list.
  for (int I = 0; I < 40; ++I) {
    // The key goes to whatever holds the focus now, so each step starts where the last one ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                    Backwards ? Qt::ShiftModifier : Qt::NoModifier);
    Seen << NameOf(QApplication::focusWidget());
    // Tested after the append, so the input edit is the last entry of a complete cycle.
    if (QApplication::focusWidget() == &Control<QLineEdit>(Form, "edtInput")) break;
  }
  return Seen;
}

// A finished job with an output file comes first because the three bottom buttons and the output
// controls are disabled at rest, and disabled controls are no Tab stops.
TEST_F(GuiTest, TabGoesThroughTheListAndOutOfItBackToTheInput) {
  // Qt reports a focus widget only for the active window, so every focus check here depends on the
  // window being activated first.
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  WriteFile(Dir / "a.txt", "a");
  WriteFile(Dir / "b.txt", "b");
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").setText(QString::fromStdString(Dir / "sums.txt"));
  Start(Dir / "*.txt");
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Rows().rowCount(), 2);
  // Gives the list a known current cell, row 0 and column 1, from which the Down key below must
  // reach row 1 in the same column.
  Control<QTableView>(*Form, "lvResults").setCurrentIndex(Rows().index(0, 1));

  // Radio groups are one stop each (their checked item); the list is one stop, the log another.
  QStringList Forward;
  // Stop is absent because it is disabled while no job runs. Inside the loop body, Control is the
  // loop's pointer and hides the helper template of that name.
  for (QWidget* Control : std::initializer_list<QWidget*>{
           &Control<QPushButton>(*Form, "btnBrowseFile"),
           &Control<QPushButton>(*Form, "btnBrowseFolder"),
           &Control<QCheckBox>(*Form, "chkRecurse"), &Control<QCheckBox>(*Form, "chkFileList"),
           &Control<QCheckBox>(*Form, "chkOutput"), &Control<QLineEdit>(*Form, "edtOutput"),
           &Control<QPushButton>(*Form, "btnBrowseOutput"),
           &Control<QPushButton>(*Form, "btnStart"), &Control<QTableView>(*Form, "lvResults"),
           &Control<TLogView>(*Form, "memoLog"), &Control<QPushButton>(*Form, "btnExport"),
           &Control<QPushButton>(*Form, "btnOpenOutput"),
           &Control<QPushButton>(*Form, "btnOpenFolder"),
           Control<TRadioGroup>(*Form, "rgMode").Button(0),
           Control<TRadioGroup>(*Form, "rgAlgo").Button(0), &Control<QLineEdit>(*Form, "edtInput")})
    Forward << NameOf(Control);
  EXPECT_EQ(TabCycle(*Form, false), Forward);
  // The reversed copy skips the last forward entry, the input edit, because the backward cycle
  // also ends there rather than starting with it. It therefore runs from the rgAlgo button, rgMode
  // and btnOpenFolder down to btnBrowseFile, and the input edit is appended.
  QStringList Backward(Forward.rbegin() + 1, Forward.rend());
  Backward << NameOf(&Control<QLineEdit>(*Form, "edtInput"));
  EXPECT_EQ(TabCycle(*Form, true), Backward);

  // Inside the list the arrow keys move between rows; Tab keys never move from cell to cell.
  Control<QTableView>(*Form, "lvResults").setFocus(Qt::TabFocusReason);
  QTest::keyClick(&Control<QTableView>(*Form, "lvResults"), Qt::Key_Down);
  EXPECT_EQ(Control<QTableView>(*Form, "lvResults").currentIndex(), Rows().index(1, 1));
  QTest::keyClick(&Control<QTableView>(*Form, "lvResults"), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(Control<QTableView>(*Form, "lvResults").currentIndex(), Rows().index(1, 1));
  // The plain Tab goes to whichever widget has the focus after Ctrl+Tab. Reaching the log, the
  // stop after the list, shows that the two rows did not hold the focus back.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &Control<TLogView>(*Form, "memoLog"));
}

// Enter starts the job from every control of the top panel but a button other than Start, which
// it presses: the edits, the radio buttons, the check boxes.
TEST_F(GuiTest, EnterStartsFromTheControlsOfTheTopPanel) {
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  WriteFile(Dir / "a.txt", "a");
  const QString Input = QString::fromStdString(Dir / "a.txt");
  struct TCase {
    const char* Where;
    QWidget* Focus;
    Qt::Key Key;
    bool Starts;
  };
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").setText(QString::fromStdString(Dir / "out.txt"));
  const TCase Cases[] = {
      {"Return in the input", &Control<QLineEdit>(*Form, "edtInput"), Qt::Key_Return, true},
      {"Enter in the input", &Control<QLineEdit>(*Form, "edtInput"), Qt::Key_Enter, true},
      {"Return in the output", &Control<QLineEdit>(*Form, "edtOutput"), Qt::Key_Return, true},
      {"Return on Start", &Control<QPushButton>(*Form, "btnStart"), Qt::Key_Return, true},
      {"Space on Start", &Control<QPushButton>(*Form, "btnStart"), Qt::Key_Space, true},
      {"Return on a check box", &Control<QCheckBox>(*Form, "chkRecurse"), Qt::Key_Return, true},
      {"Enter on the output box", &Control<QCheckBox>(*Form, "chkOutput"), Qt::Key_Enter, true},
      {"Return on a radio button", Control<TRadioGroup>(*Form, "rgAlgo").Button(0), Qt::Key_Return,
       true},
      {"Return on Calculate", Control<TRadioGroup>(*Form, "rgMode").Button(0), Qt::Key_Return,
       true},
      {"Return on Browse file...", &Control<QPushButton>(*Form, "btnBrowseFile"), Qt::Key_Return,
       false},
      {"Space on a check box", &Control<QCheckBox>(*Form, "chkFileList"), Qt::Key_Space, false},
      {"Escape in the input", &Control<QLineEdit>(*Form, "edtInput"), Qt::Key_Escape, false},
  };
  for (const TCase& C : Cases) {
    std::filesystem::remove(Dir / "out.txt");
    Control<QLineEdit>(*Form, "edtInput").setText(Input);
    C.Focus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(C.Focus, C.Key);
    EXPECT_EQ(TfrmMainProbe::Running(*Form), C.Starts)
        << C.Where << "; " << Messages.size() << " message(s)";
    if (!C.Starts) {
      // What the key does there instead: Browse file... opens its dialog, Space toggles the box.
      if (C.Focus == &Control<QPushButton>(*Form, "btnBrowseFile")) {
        EXPECT_EQ(Dialogs.size(), 1u);
      }
      if (C.Focus == &Control<QCheckBox>(*Form, "chkFileList")) {
        EXPECT_TRUE(Control<QCheckBox>(*Form, "chkFileList").isChecked());
        Control<QCheckBox>(*Form, "chkFileList").setChecked(false);
      }
      continue;
    }
    EXPECT_TRUE(Control<QCheckBox>(*Form, "chkOutput").isChecked()) << C.Where;
    // The focus never lands in the list: a disabled control hands it to Stop, and gets it back.
    EXPECT_EQ(QApplication::focusWidget(),
              C.Focus->isEnabled() ? C.Focus : &Control<QPushButton>(*Form, "btnStop"))
        << C.Where;
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(QApplication::focusWidget(), C.Focus) << C.Where;
    EXPECT_EQ(Rows().rowCount(), 1) << C.Where;
  }
}

// Every button, check box and radio button has an access key of its own (only "..." has no letter
// to underline); Alt and the key, pressed in the input edit, presses that control and types
// nothing. Captions keep their text, and what a screen reader reads has no '&'.
TEST_F(GuiTest, AltAndAnAccessKeyPressItsControl) {
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  struct TCase {
    QAbstractButton* Control;
    Qt::Key Key;
    QString Caption;
  };
  const TCase Cases[] = {
      {Control<TRadioGroup>(*Form, "rgMode").Button(0), Qt::Key_C, "Calculate"},
      {Control<TRadioGroup>(*Form, "rgMode").Button(1), Qt::Key_V, "Verify"},
      {Control<TRadioGroup>(*Form, "rgAlgo").Button(0), Qt::Key_K, "KELM CRC"},
      {Control<TRadioGroup>(*Form, "rgAlgo").Button(1), Qt::Key_M, "MD5"},
      {Control<TRadioGroup>(*Form, "rgAlgo").Button(2), Qt::Key_H, "SHA-512"},
      {&Control<QPushButton>(*Form, "btnStart"), Qt::Key_S, "Start"},
      {&Control<QPushButton>(*Form, "btnStop"), Qt::Key_T, "Stop"},
      {&Control<QPushButton>(*Form, "btnBrowseFile"), Qt::Key_B, "Browse file..."},
      {&Control<QPushButton>(*Form, "btnBrowseFolder"), Qt::Key_D, "Browse folder..."},
      {&Control<QCheckBox>(*Form, "chkRecurse"), Qt::Key_R, "Recurse sub-directories"},
      {&Control<QCheckBox>(*Form, "chkFileList"), Qt::Key_I, "Input is a list of files (-@)"},
      {&Control<QCheckBox>(*Form, "chkOutput"), Qt::Key_A, "Also write results to file:"},
      {&Control<QPushButton>(*Form, "btnExport"), Qt::Key_E, "Export grid..."},
      {&Control<QPushButton>(*Form, "btnOpenOutput"), Qt::Key_O, "Open output"},
      {&Control<QPushButton>(*Form, "btnOpenFolder"), Qt::Key_F, "Open folder"},
  };
  // The keys of every control of the window that has one (labels and group titles included).
  std::map<QString, QStringList> Keys;
  for (QWidget* Control : Form->findChildren<QWidget*>()) {
    if (Control->window() != Form.get()) continue;
    QString Text;
    if (auto* Button = qobject_cast<QAbstractButton*>(Control)) Text = Button->text();
    if (auto* Label = qobject_cast<QLabel*>(Control)) Text = Label->text();
    if (auto* Group = qobject_cast<QGroupBox*>(Control)) Text = Group->title();
    const QKeySequence Key = QKeySequence::mnemonic(Text);
    if (!Key.isEmpty()) Keys[Key.toString()] << Text;
  }
  for (const auto& [Key, Owners] : Keys)
    EXPECT_EQ(Owners.size(), 1) << Key.toStdString() << ": " << Owners.join(", ").toStdString();
  EXPECT_EQ(Keys.size(), std::size(Cases) + 1);  // and the input edit's label
  EXPECT_EQ(Control<QPushButton>(*Form, "btnBrowseOutput").text(), "...");

  std::vector<std::unique_ptr<QSignalSpy>> Clicks;
  for (const TCase& C : Cases)
    Clicks.push_back(std::make_unique<QSignalSpy>(C.Control, &QAbstractButton::clicked));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TCase& C = Cases[I];
    SCOPED_TRACE(C.Caption.toStdString());
    QString Caption = C.Control->text();
    EXPECT_EQ(Caption.remove('&'), C.Caption);
    EXPECT_EQ(QKeySequence::mnemonic(C.Control->text()), QKeySequence(Qt::ALT | C.Key));
    EXPECT_FALSE(
        QAccessible::queryAccessibleInterface(C.Control)->text(QAccessible::Name).contains('&'));
    // Every control enabled; Stop and the bottom buttons are enabled only for this.
    Control<TRadioGroup>(*Form, "rgMode").SetItemIndex(0);
    Control<QCheckBox>(*Form, "chkFileList").setChecked(false);
    Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
    TfrmMainProbe::UpdateControls(*Form);
    for (QWidget* Off : std::initializer_list<QWidget*>{
             &Control<QPushButton>(*Form, "btnStop"), &Control<QPushButton>(*Form, "btnExport"),
             &Control<QPushButton>(*Form, "btnOpenOutput"),
             &Control<QPushButton>(*Form, "btnOpenFolder")})
      Off->setEnabled(true);
    for (auto& Spy : Clicks) Spy->clear();
    const bool Checked = C.Control->isChecked();
    Control<QLineEdit>(*Form, "edtInput").clear();
    Control<QLineEdit>(*Form, "edtInput").setFocus(Qt::TabFocusReason);
    QTest::keyClick(&Control<QLineEdit>(*Form, "edtInput"), C.Key, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return Clicks[I]->count() > 0; }, 5));
    for (size_t Other = 0; Other < Clicks.size(); ++Other)
      EXPECT_EQ(Clicks[Other]->count(), Other == I ? 1 : 0) << Cases[Other].Caption.toStdString();
    if (qobject_cast<QCheckBox*>(C.Control)) {
      EXPECT_NE(C.Control->isChecked(), Checked);
    }
    if (qobject_cast<QRadioButton*>(C.Control)) {
      EXPECT_TRUE(C.Control->isChecked());
    }
    EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").text(), "");
  }
  TfrmMainProbe::SetRunning(*Form, false);
}

// The input edit's key is its label's; the output edit and "..." have keys of their own, told in
// their tips. Every key of the window belongs to one control. Alt with a letter never types into
// an edit: an access key whose control is disabled, or that no control has, does nothing, while
// AltGr (Ctrl+Alt on Windows) still types its character.
TEST_F(GuiTest, AccessKeysOfTheEditsAndKeysWithoutAControlTypeNothing) {
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  auto& Input = Control<QLineEdit>(*Form, "edtInput");
  auto& Output = Control<QLineEdit>(*Form, "edtOutput");
  auto& Browse = Control<QPushButton>(*Form, "btnBrowseOutput");

  std::map<QString, QStringList> Keys;
  for (QObject* Object : Form->findChildren<QObject*>()) {
    auto* Widget = qobject_cast<QWidget*>(Object);
    if (auto* Shortcut = qobject_cast<QShortcut*>(Object)) Widget = Shortcut->parentWidget();
    if (!Widget || Widget->window() != Form.get()) continue;  // the dialogs' own keys
    QKeySequence Key;
    if (auto* Button = qobject_cast<QAbstractButton*>(Object)) Key = Button->shortcut();
    if (auto* Label = qobject_cast<QLabel*>(Object)) Key = QKeySequence::mnemonic(Label->text());
    if (auto* Shortcut = qobject_cast<QShortcut*>(Object)) Key = Shortcut->key();
    if (!Key.isEmpty()) Keys[Key.toString()] << Object->objectName();
  }
  for (const auto& [Key, Owners] : Keys)
    EXPECT_EQ(Owners.size(), 1) << Key.toStdString() << ": " << Owners.join(", ").toStdString();
  EXPECT_EQ(Keys["Alt+L"], QStringList{"lblInput"});
  EXPECT_EQ(Keys["Alt+W"], QStringList{"btnBrowseOutput"});
  EXPECT_TRUE(Output.toolTip().contains("Alt+U"));
  EXPECT_TRUE(Browse.toolTip().contains("Alt+W"));

  struct TCase {
    const char* What;
    int Mode;          // rgMode's item
    bool OutputBox;    // chkOutput checked
    QLineEdit* Typed;  // the edit with the focus
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    QWidget* Focus;  // where the focus is after the key
    QString Text;    // what Typed holds after the key
    size_t Dialogs;  // dialogs run by the key
  };
  const TCase Cases[] = {
      {"Alt+L from the output", 0, true, &Output, Qt::Key_L, Qt::AltModifier, &Input, "/x", 0},
      {"Alt+U from the input", 0, true, &Input, Qt::Key_U, Qt::AltModifier, &Output, "/x", 0},
      {"Alt+W from the input", 0, true, &Input, Qt::Key_W, Qt::AltModifier, &Input, "/x", 1},
      {"Alt+U, the output off", 0, false, &Input, Qt::Key_U, Qt::AltModifier, &Input, "/x", 0},
      {"Alt+W, the output off", 0, false, &Input, Qt::Key_W, Qt::AltModifier, &Input, "/x", 0},
      {"Alt+H in Verify", 1, false, &Input, Qt::Key_H, Qt::AltModifier, &Input, "/x", 0},
      {"Alt+M in Verify", 1, false, &Input, Qt::Key_M, Qt::AltModifier, &Input, "/x", 0},
      {"Alt+T while idle", 0, false, &Input, Qt::Key_T, Qt::AltModifier, &Input, "/x", 0},
      {"Alt+E with no rows", 0, false, &Input, Qt::Key_E, Qt::AltModifier, &Input, "/x", 0},
      {"Alt+X, no such key", 0, true, &Input, Qt::Key_X, Qt::AltModifier, &Input, "/x", 0},
      {"Alt+Shift+X", 0, true, &Input, Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier, &Input, "/x",
       0},
      {"Alt+X in the output", 0, true, &Output, Qt::Key_X, Qt::AltModifier, &Output, "/x", 0},
      {"AltGr+Q", 0, true, &Input, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, &Input, "/xq",
       0},
      {"Q alone", 0, true, &Input, Qt::Key_Q, Qt::NoModifier, &Input, "/xq", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Control<TRadioGroup>(*Form, "rgMode").SetItemIndex(C.Mode);
    Control<QCheckBox>(*Form, "chkOutput").setChecked(C.OutputBox);
    TfrmMainProbe::UpdateControls(*Form);
    Input.setText("/x");
    Output.setText("/x");
    Control<TRadioGroup>(*Form, "rgAlgo").SetItemIndex(0);
    Dialogs.clear();
    C.Typed->setFocus(Qt::TabFocusReason);
    C.Typed->end(false);
    QTest::keyClick(C.Typed, C.Key, C.Mods);
    QTest::qWait(150);  // a button's key presses it with a short animation
    EXPECT_EQ(QApplication::focusWidget(), C.Focus);
    EXPECT_EQ(C.Typed->text(), C.Text);
    EXPECT_EQ(Dialogs.size(), C.Dialogs);
    EXPECT_EQ(Control<TRadioGroup>(*Form, "rgAlgo").ItemIndex(), 0);
    EXPECT_FALSE(TfrmMainProbe::Running(*Form));
  }
}

TEST_F(GuiLongJobTest, StopIsReachableByKeyboardAndEscapeStopsNothing) {
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  // The last check of this test expects the focus to return here, so it has to be set before the
  // job starts.
  Control<QLineEdit>(*Form, "edtInput").setFocus(Qt::TabFocusReason);
  StartLongJob();
  ASSERT_TRUE(TfrmMainProbe::Running(*Form));
  // The input edit held the focus when the job began; Stop must have it now, without any key being
  // pressed.
  EXPECT_EQ(QApplication::focusWidget(), &Control<QPushButton>(*Form, "btnStop"));
  for (QWidget* Focus : std::initializer_list<QWidget*>{&Control<QPushButton>(*Form, "btnStop"),
                                                        &Control<QTableView>(*Form, "lvResults"),
                                                        &Control<TLogView>(*Form, "memoLog")}) {
    Focus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Focus, Qt::Key_Escape);
    EXPECT_TRUE(TfrmMainProbe::Running(*Form)) << Focus->accessibleName().toStdString();
    EXPECT_TRUE(Control<QPushButton>(*Form, "btnStop").isEnabled())
        << Focus->accessibleName().toStdString();
  }
  // From the log, Tab and Shift+Tab reach Stop through the list.
  Control<TLogView>(*Form, "memoLog").setFocus(Qt::TabFocusReason);
  // Stop comes just before the list in the Tab order and is enabled during the job, so two steps
  // back from the log reach it.
  QTest::keyClick(&Control<TLogView>(*Form, "memoLog"), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), &Control<QTableView>(*Form, "lvResults"));
  QTest::keyClick(&Control<QTableView>(*Form, "lvResults"), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), &Control<QPushButton>(*Form, "btnStop"));
  QTest::keyClick(&Control<QPushButton>(*Form, "btnStop"), Qt::Key_Space);
  // Must be read before WaitIdle, since the final text replaces this one when the job ends.
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Stopping...");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Stopped. 0 file(s) hashed.");
  EXPECT_EQ(QApplication::focusWidget(),
            &Control<QLineEdit>(*Form, "edtInput"));  // where the job found it
}

}  // namespace
