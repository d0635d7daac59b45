// Tests of the main window, driven offscreen (gui_test.h): what a screen reader and an automation
// tool get: every control found by its name, accessible names and descriptions, the end of a job
// told to a screen reader.
#include "gui_test.h"

namespace {

using namespace guitest;

// Every control carries its own name as its object name, once in the window: an automation tool
// and the accessibility bridge report it, and findChild finds the control by it. No button, edit,
// label, box or bar of the window is left without one.
TEST_F(GuiTest, EveryControlIsFoundByItsName) {
  const std::vector<std::pair<const char*, QObject*>> Controls = TfrmMainProbe::Fields(*Form);
  EXPECT_EQ(Form->objectName(), "frmMain");
  for (const auto& [Name, Control] : Controls) {
    if (Control == Form.get()) continue;
    EXPECT_EQ(Form->findChildren<QObject*>(QString::fromLatin1(Name)).size(), 1) << Name;
    EXPECT_EQ(Form->findChild<QObject*>(QString::fromLatin1(Name)), Control) << Name;
  }
  for (QWidget* Control : Form->findChildren<QWidget*>()) {
    if (Control->window() != Form.get() || qobject_cast<QAbstractItemView*>(Control->parent()))
      continue;  // the dialogs' own controls, and the list's corner button
    if (qobject_cast<QAbstractButton*>(Control) || qobject_cast<QLineEdit*>(Control) ||
        qobject_cast<QLabel*>(Control) || qobject_cast<QGroupBox*>(Control) ||
        qobject_cast<QProgressBar*>(Control) || qobject_cast<QAbstractItemView*>(Control))
      EXPECT_FALSE(Control->objectName().isEmpty()) << Control->metaObject()->className();
  }
}

TEST_F(GuiTest, EveryControlHasAnAccessibleNameAndDescription) {
  auto Text = [](QObject* Control, QAccessible::Text Kind) {
    QAccessibleInterface* Interface = QAccessible::queryAccessibleInterface(Control);
    return Interface ? Interface->text(Kind) : QString("<none>");
  };
  const std::vector<std::pair<QWidget*, QString>> Names = {
      {&Control<TRadioGroup>(*Form, "rgMode"), "Operation"},
      {Control<TRadioGroup>(*Form, "rgMode").Button(0), "Calculate"},
      {Control<TRadioGroup>(*Form, "rgMode").Button(1), "Verify"},
      {&Control<TRadioGroup>(*Form, "rgAlgo"), "Algorithm"},
      {Control<TRadioGroup>(*Form, "rgAlgo").Button(0), "KELM CRC"},
      {Control<TRadioGroup>(*Form, "rgAlgo").Button(1), "MD5"},
      {Control<TRadioGroup>(*Form, "rgAlgo").Button(2), "SHA-512"},
      {&Control<QLineEdit>(*Form, "edtInput"), "File, path or wildcard"},
      {&Control<QPushButton>(*Form, "btnBrowseFile"), "Browse file..."},
      {&Control<QPushButton>(*Form, "btnBrowseFolder"), "Browse folder..."},
      {&Control<QCheckBox>(*Form, "chkRecurse"), "Recurse sub-directories"},
      {&Control<QCheckBox>(*Form, "chkFileList"), "Input is a list of files (-@)"},
      {&Control<QCheckBox>(*Form, "chkOutput"), "Also write results to file"},
      {&Control<QLineEdit>(*Form, "edtOutput"), "Output file"},
      {&Control<QPushButton>(*Form, "btnBrowseOutput"), "Browse output file"},
      {&Control<QPushButton>(*Form, "btnStart"), "Start"},
      {&Control<QPushButton>(*Form, "btnStop"), "Stop"},
      {&Control<QLabel>(*Form, "lblHint"), Control<QLabel>(*Form, "lblHint").text()},
      {&Control<QTableView>(*Form, "lvResults"), "Results"},
      {&Control<TLogView>(*Form, "memoLog"), "Log"},
      {&Control<QLabel>(*Form, "lblCurrent"), "Idle."},
      {&Control<QProgressBar>(*Form, "pbProgress"), "Progress"},
      {&Control<QPushButton>(*Form, "btnExport"), "Export grid..."},
      {&Control<QPushButton>(*Form, "btnOpenOutput"), "Open output"},
      {&Control<QPushButton>(*Form, "btnOpenFolder"), "Open folder"},
      {&Control<QStatusBar>(*Form, "statusBar"), "Status"},
      {&Control<QSplitter>(*Form, "splitLog"), "Result list and log"},
      {Control<QSplitter>(*Form, "splitLog").handle(1), "Divider"},
  };
  for (const auto& [Control, Name] : Names) {
    EXPECT_EQ(Text(Control, QAccessible::Name), Name) << Control->metaObject()->className();
    if (!qobject_cast<QLabel*>(Control)) {
      EXPECT_FALSE(Text(Control, QAccessible::Description).isEmpty()) << Name.toStdString();
    }
  }
  // Every control that takes the focus is in the table.
  for (QWidget* Control : Form->findChildren<QWidget*>())
    if (Control->focusPolicy() & Qt::TabFocus && Control->isVisibleTo(Form.get()) &&
        !Control->inherits("QScrollBar") && Control->window() == Form.get()) {
      EXPECT_TRUE(std::any_of(Names.begin(), Names.end(), [&](const auto& N) {
        return N.first == Control;
      })) << Control->metaObject()->className();
    }
  // The input edit is named after its caption, which follows the operation.
  Control<TRadioGroup>(*Form, "rgMode").Button(1)->click();
  EXPECT_EQ(Text(&Control<QLineEdit>(*Form, "edtInput"), QAccessible::Name),
            "Checksum file to verify");
  Control<TRadioGroup>(*Form, "rgMode").Button(0)->click();

  // The splitter is a split pane; its handle a separator (not a grip, which AT-SPI calls
  // "unknown").
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&Control<QSplitter>(*Form, "splitLog"))->role(),
            QAccessible::Splitter);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Control<QSplitter>(*Form, "splitLog").handle(1))
                ->role(),
            QAccessible::Separator);

  // A result row reads as its verdict, hash and file from its header; each cell as its own text,
  // so moving across a row says each cell once.
  AppendRow(TfrmMainProbe::Results(*Form), hsGood, "ABC123", "/data/a.txt", "GOOD");
  AppendRow(TfrmMainProbe::Results(*Form), hsMissing, "DEF456", "/data/b.txt", "MISSING");
  QAccessibleInterface* List =
      QAccessible::queryAccessibleInterface(&Control<QTableView>(*Form, "lvResults"));
  ASSERT_TRUE(List && List->tableInterface());
  const QStringList Cells[] = {{"GOOD", "ABC123", "/data/a.txt"},
                               {"MISSING", "DEF456", "/data/b.txt"}};
  for (int Row = 0; Row < 2; ++Row)
    for (int Column = 0; Column < 3; ++Column) {
      QAccessibleInterface* Cell = List->tableInterface()->cellAt(Row, Column);
      ASSERT_TRUE(Cell && Cell->tableCellInterface());
      EXPECT_EQ(Cell->text(QAccessible::Name), Cells[Row][Column]) << Row << "," << Column;
      const QList<QAccessibleInterface*> Headers = Cell->tableCellInterface()->rowHeaderCells();
      ASSERT_EQ(Headers.size(), 1);
      EXPECT_EQ(Headers[0]->text(QAccessible::Name), Cells[Row].join(", "));
      EXPECT_EQ(Headers[0]->role(), QAccessible::RowHeader);
      // Qt 6.4 makes a new header interface for each call and hands it to the caller.
      for (QAccessibleInterface* Header : Headers)
        QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(Header));
    }
}

// An accessibility event as a client reads the object it names when it comes.
struct TToldEvent {
  QAccessible::Event Type;
  QObject* Object;
  QString Name, Description;
};

std::vector<TToldEvent>& ToldEvents() {
  static std::vector<TToldEvent> Events;
  return Events;
}

void RecordToldEvent(QAccessibleEvent* Event) {
  QAccessibleInterface* Interface = Event->accessibleInterface();
  ToldEvents().push_back({Event->type(), Event->object(),
                          Interface ? Interface->text(QAccessible::Name) : QString(),
                          Interface ? Interface->text(QAccessible::Description) : QString()});
}

// The end of a job is told to a screen reader: the label's end text as a change of its name, the
// status bar's text as a change of its description, each read with its new text. Qt sends these
// events only while an accessibility bridge is active, and the offscreen platform has none: ctest
// runs this case under Xvfb with an accessibility bus (GuiAccessibilityEvents), where
// SUMBRIX_TEST_ACCESSIBILITY asks for the bridge.
TEST_F(GuiTest, TheEndOfAJobIsToldToAScreenReader) {
  const bool Required = qEnvironmentVariableIsSet("SUMBRIX_TEST_ACCESSIBILITY");
  WaitFor([] { return QAccessible::isActive(); }, Required ? 20 : 0);
  if (!QAccessible::isActive()) {
    if (Required) FAIL() << "no accessibility bridge became active";
    GTEST_SKIP() << "no accessibility bridge is active (the offscreen platform has none)";
  }
  WriteFile(Dir / "a.txt", "alpha");
  WriteFile(Dir / "sums.md5", std::string(32, 'F') + " *" + (Dir / "a.txt") + "\r\n");
  struct TCase {
    int Mode;
    std::string Input;
    QString Label, Status;
  };
  const TCase Cases[] = {
      {0, Dir / "a.txt", "Done. 1 file(s) hashed.", "Done. 1 file(s) hashed."},
      {1, Dir / "sums.md5", "Verify complete.  ** check the failures **",
       "Good: 0   Bad: 1   Missing: 0   Invalid: 0"},
  };
  const QAccessible::UpdateHandler Previous = QAccessible::installUpdateHandler(RecordToldEvent);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label.toStdString());
    Control<TRadioGroup>(*Form, "rgMode").SetItemIndex(C.Mode);
    TfrmMainProbe::UpdateControls(*Form);
    ToldEvents().clear();
    Start(C.Input);
    ASSERT_TRUE(WaitIdle());
    auto Told = [&](QAccessible::Event Type, QObject* Object, const QString& Text) {
      return std::any_of(ToldEvents().begin(), ToldEvents().end(), [&](const TToldEvent& E) {
        return E.Type == Type && E.Object == Object &&
               (Type == QAccessible::NameChanged ? E.Name : E.Description) == Text;
      });
    };
    EXPECT_TRUE(Told(QAccessible::NameChanged, &Control<QLabel>(*Form, "lblCurrent"), C.Label));
    EXPECT_TRUE(
        Told(QAccessible::DescriptionChanged, &Control<QStatusBar>(*Form, "statusBar"), C.Status));
    EXPECT_EQ(Control<QStatusBar>(*Form, "statusBar").accessibleDescription(), C.Status);
  }
  QAccessible::installUpdateHandler(Previous);
}

}  // namespace
