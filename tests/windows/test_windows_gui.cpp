// The desktop program's window on Windows. The offscreen tests (run with "-platform offscreen")
// hold the window to the Windows rules: paths shown with '\' and an upper-case drive letter,
// Browse folder giving "<folder>\*", the default output beside the input, hidden and system
// folders left out, names outside the ANSI code page kept, the output shared for reading only,
// the shell handed the path unchanged, a path in double quotes taken as the path inside them, a
// dropped checksum file verified; and real calculate and verify jobs whose files the console
// program verifies and writes. The WindowsPlatform tests run on the real windows platform plugin
// (under Xvfb in the build): the window opens, a job runs, Stop works, and a screenshot is taken.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_support.h"
#include "gui_fixture.h"
#include "ucontrols.h"
#include "hashfile.h"
#include "win_support.h"

#include <shlobj.h>

namespace {

using testsupport::HashText;
using wintest::MakeFolder;
using wintest::ReadFile;
using wintest::RunSumbrix;
using wintest::TTempDir;
using wintest::W;
using wintest::WriteFile;
using WindowsGui = TGuiFixture<TTempDir>;

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// The same path as Qt writes it: '/' between components and the drive letter in lower case.
QString QtForm(const std::string& Path) {
  QString Text = QDir::fromNativeSeparators(Q(Path));
  if (Text.size() > 1 && Text[1] == ':') Text[0] = Text[0].toLower();
  return Text;
}

const std::string Greek =
    "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1";               // outside code page 1252
const std::string Japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // outside every Western one

TEST_F(WindowsGui, PathsFromDialogsAndDropsAreShownTheWindowsWay) {
  MakeFolder(Dir / "data");
  WriteFile(Dir / "data\\disk.iso", "iso");
  const std::string Root = Dir.Path().substr(0, 3);  // "C:\"

  struct Case {
    const char* What;
    QPushButton* Button;
    QString Answer;
    QLineEdit* Edit;
    std::string Shown;
  };
  const std::vector<Case> Cases = {
      {"file", &Control<QPushButton>(*Form, "btnBrowseFile"), QtForm(Dir / "data\\disk.iso"),
       &Control<QLineEdit>(*Form, "edtInput"), Dir / "data\\disk.iso"},
      {"folder", &Control<QPushButton>(*Form, "btnBrowseFolder"), QtForm(Dir / "data"),
       &Control<QLineEdit>(*Form, "edtInput"), Dir / "data\\*"},
      {"folder with its delimiter", &Control<QPushButton>(*Form, "btnBrowseFolder"),
       QtForm(Dir / "data\\"), &Control<QLineEdit>(*Form, "edtInput"), Dir / "data\\*"},
      {"drive root", &Control<QPushButton>(*Form, "btnBrowseFolder"), QtForm(Root),
       &Control<QLineEdit>(*Form, "edtInput"), Root + "*"},
      {"output", &Control<QPushButton>(*Form, "btnBrowseOutput"), QtForm(Dir / "data\\sums.txt"),
       &Control<QLineEdit>(*Form, "edtOutput"), Dir / "data\\sums.txt"},
  };
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    DialogAnswer = C.Answer;
    C.Button->click();
    EXPECT_EQ(C.Edit->text().toStdString(), C.Shown);
  }

  // The default output file lies beside the input, named the Windows way.
  Control<QLineEdit>(*Form, "edtOutput").clear();
  Control<QCheckBox>(*Form, "chkOutput").setChecked(false);
  Control<QLineEdit>(*Form, "edtInput").setText(Q(Dir / "data\\disk.iso"));
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  EXPECT_EQ(Control<QLineEdit>(*Form, "edtOutput").text().toStdString(),
            Dir / "data\\checksums.txt");

  // A dropped folder or file, as the shell hands it over.
  for (const auto& [Dropped, Shown] : std::vector<std::pair<std::string, std::string>>{
           {Dir / "data", Dir / "data\\*"}, {Dir / "data\\disk.iso", Dir / "data\\disk.iso"}}) {
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(QtForm(Dropped))});
    QDragEnterEvent Enter(QPoint(500, 300), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form.get(), &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(500, 300), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form.get(), &Drop);
    EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").text().toStdString(), Shown);
  }
}

// The file dialogs and Export open in the folder of the input or of the checksum file, else in
// the user's Documents folder as the shell names it: never in the working folder, which a
// shortcut may set to the install folder, where a user cannot write.
TEST_F(WindowsGui, FileDialogsStartInTheInputsOrOutputsFolderElseTheDocuments) {
  wchar_t Known[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, Known), S_OK);
  const QString Documents = QDir::fromNativeSeparators(QString::fromWCharArray(Known));
  MakeFolder(Dir / "work");
  MakeFolder(Dir / "data");
  MakeFolder(Dir / "out");
  wchar_t Before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, Before);
  ASSERT_TRUE(SetCurrentDirectoryW(W(Dir / "work").c_str()));
  const auto FolderOf = [&](QPushButton* Button) {
    Dialogs.clear();
    Button == &Control<QPushButton>(*Form, "btnExport") ? TfrmMainProbe::btnExportClick(*Form)
                                                        : Button->click();
    return Dialogs.size() == 1 ? Dialogs[0].Folder.toLower() : QString("no dialog");
  };
  DialogAnswer = "";

  Control<QLineEdit>(*Form, "edtInput").clear();
  Control<QCheckBox>(*Form, "chkOutput").setChecked(false);
  for (QPushButton* Button :
       {&Control<QPushButton>(*Form, "btnBrowseFile"),
        &Control<QPushButton>(*Form, "btnBrowseFolder"), &Control<QPushButton>(*Form, "btnExport")})
    EXPECT_EQ(FolderOf(Button), Documents.toLower()) << Button->text().toStdString();

  Control<QLineEdit>(*Form, "edtInput").setText(Q(Dir / "data\\disk.iso"));
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").setText(Q(Dir / "out\\sums.txt"));
  EXPECT_EQ(FolderOf(&Control<QPushButton>(*Form, "btnBrowseFile")),
            QtForm(Dir / "data").toLower());
  EXPECT_EQ(FolderOf(&Control<QPushButton>(*Form, "btnExport")), QtForm(Dir / "out").toLower());
  SetCurrentDirectoryW(Before);
}

// The program's icon: a resource of both executables (the shell's icon for the files, the
// Start-menu entry and the installed-apps list), and the window's own, decoded here.
TEST(WindowsIcon, InBothExecutablesAndTheWindow) {
  wchar_t Self[1024];
  const std::wstring Path(Self, GetModuleFileNameW(nullptr, Self, 1024));
  const std::wstring Folder = Path.substr(0, Path.find_last_of(L"\\/") + 1);
  for (const wchar_t* Exe : {L"sumbrix.exe", L"sumbrix-gui.exe"}) {
    HMODULE Module = LoadLibraryExW((Folder + Exe).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(Module, nullptr) << wintest::U(Exe);
    EXPECT_NE(FindResourceW(Module, L"IDI_ICON1", MAKEINTRESOURCEW(14)), nullptr)
        << wintest::U(Exe);  // RT_GROUP_ICON
    for (const int Size : {16, 32, 48, 256}) {
      HICON Icon = static_cast<HICON>(LoadImageW(Module, L"IDI_ICON1", IMAGE_ICON, Size, Size, 0));
      EXPECT_NE(Icon, nullptr) << wintest::U(Exe) << " " << Size;
      if (Icon) DestroyIcon(Icon);
    }
    FreeLibrary(Module);
  }
  const QIcon Icon = ProgramIcon();
  for (const int Size : {16, 32, 256}) {
    const QImage Image = Icon.pixmap(QSize(Size, Size)).toImage();
    ASSERT_EQ(Image.size(), QSize(Size, Size)) << Size;
    EXPECT_GT(qAlpha(Image.pixel(Size / 2, Size / 2)), 0) << Size;
  }
}

// The window's own opener hands the path to the shell as a file URL whose local path is the
// path itself (QDesktopServices calls ShellExecuteW with it, converted back to '\').
class TUrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> Urls;
public slots:
  void Open(const QUrl& Url) { Urls << Url; }
};

TEST_F(WindowsGui, TheDefaultOpenerGivesTheShellTheFilesUrl) {
  TfrmMain Plain;
  TUrlCatcher Catcher;
  QDesktopServices::setUrlHandler("file", &Catcher, "Open");
  const std::string Path = Dir / (Greek + " report.txt");
  const TfrmMain::TDesktop Desktop = Plain.ReplaceDesktop({});  // the window's own
  Desktop.OpenDocument(Q(Path));
  Desktop.OpenDocument(Q(Dir.Path() + "\\"));
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(Catcher.Urls.size(), 2);
  EXPECT_EQ(QDir::toNativeSeparators(Catcher.Urls[0].toLocalFile()).toStdString(), Path);
  EXPECT_EQ(QDir::toNativeSeparators(Catcher.Urls[1].toLocalFile()).toStdString(),
            Dir.Path() + "\\");
}

// A calculate job over a tree with names outside the ANSI code page and a hidden and a system
// folder; its checksum file, grid and export; the console verifies the file, and the window
// verifies the console's.
TEST_F(WindowsGui, CalculateAndVerifyJobsAgreeWithTheConsole) {
  MakeFolder(Dir / "data");
  MakeFolder(Dir / ("data\\" + Greek));
  WriteFile(Dir / "data\\plain.txt", "plain");
  WriteFile(Dir / ("data\\" + Greek + "\\" + Japanese + ".txt"), "named");
  MakeFolder(Dir / "data\\hidden");
  MakeFolder(Dir / "data\\system");
  WriteFile(Dir / "data\\hidden\\h.txt", "h");
  WriteFile(Dir / "data\\system\\s.txt", "s");
  const bool Attributes = wintest::SetAttribute(Dir / "data\\hidden", FILE_ATTRIBUTE_HIDDEN) &&
                          wintest::SetAttribute(Dir / "data\\system", FILE_ATTRIBUTE_SYSTEM);
  const std::string Sums = Dir / "data\\sums.txt";

  // Input typed with '/' and a lower-case drive: the job names files the Windows way.
  Control<TRadioGroup>(*Form, "rgAlgo").Button(1)->click();
  Control<QCheckBox>(*Form, "chkRecurse").setChecked(true);
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").setText(Q(Sums));
  Start(QtForm(Dir / "data\\*.txt").toStdString());
  ASSERT_TRUE(WaitIdle());

  std::vector<std::string> Names = {Dir / "data\\plain.txt",
                                    Dir / ("data\\" + Greek + "\\" + Japanese + ".txt")};
  if (!Attributes)
    Names = {Dir / "data\\plain.txt", Dir / ("data\\" + Greek + "\\" + Japanese + ".txt"),
             Dir / "data\\hidden\\h.txt", Dir / "data\\system\\s.txt"};
  std::vector<std::string> Shown;
  for (int I = 0; I < Rows().rowCount(); ++I) {
    const TResultRow Row = Rows().Row(I);
    const std::string File(Row.File);
    EXPECT_EQ(Row.State, hsOK) << File;
    EXPECT_EQ(Row.Hash, HashText(haMD5, File)) << File;
    Shown.push_back(File);
  }
  std::sort(Shown.begin(), Shown.end());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Shown, Names);
  if (!Attributes) std::printf("hidden and system attributes are not kept here: not checked\n");
  EXPECT_EQ(TfrmMainProbe::OutputFile(*Form), Sums);
  EXPECT_TRUE(LogLines().contains(Q("Results written to " + Sums)))
      << Control<TLogView>(*Form, "memoLog").toPlainText().toStdString();
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnOpenOutput").isEnabled());

  // Open output and Open folder hand the paths to the opener as they are shown.
  Control<QPushButton>(*Form, "btnOpenOutput").click();
  Control<QPushButton>(*Form, "btnOpenFolder").click();
  EXPECT_EQ(Opened, QStringList({Q(Sums), Q(Dir / "data\\")}));

  // The checksum file: records with '\' names, CR LF line ends, UTF-8 names; the console agrees.
  const std::string Written = ReadFile(Sums);
  EXPECT_NE(Written.find(" *" + (Dir / ("data\\" + Greek + "\\" + Japanese + ".txt")) + "\r\n"),
            std::string::npos)
      << Written;
  const wintest::TResult Console = RunSumbrix({"-v" + Sums}, Dir.Path());
  EXPECT_EQ(Console.Status, 0) << Console.Err;
  EXPECT_NE(Console.Out.find("Failed: 0"), std::string::npos) << Console.Out;
  EXPECT_NE(Console.Out.find("Missing: 0"), std::string::npos) << Console.Out;
  EXPECT_EQ(Console.Out.find("BAD"), std::string::npos) << Console.Out;

  // CSV export of the grid, named the Windows way.
  DialogAnswer = QtForm(Dir / "grid.csv");
  Control<QPushButton>(*Form, "btnExport").click();
  EXPECT_EQ(StatusText().toStdString(), "Grid exported to " + (Dir / "grid.csv"));
  const std::string Csv = ReadFile(Dir / "grid.csv");
  EXPECT_EQ(Csv.rfind("Result,Hash,File\r\n", 0), 0u) << Csv;
  EXPECT_NE(Csv.find(",\"" + (Dir / "data\\plain.txt") + "\"\r\n"), std::string::npos) << Csv;

  // The console's SHA-512 file, with relative names as written on Linux ('/'), verifies in the
  // window; relative names are taken from the working folder.
  const wintest::TResult Calc = RunSumbrix({"-sha512", "-r", "data\\*.txt", "-o"}, Dir.Path());
  ASSERT_EQ(Calc.Status, 0) << Calc.Err;
  const std::string Record = HashText(haSHA512, Dir / "data\\plain.txt") + " *data/plain.txt\r\n";
  WriteFile(Dir / "linux.txt", Record);
  Control<TRadioGroup>(*Form, "rgMode").Button(1)->click();
  wchar_t Before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, Before);
  SetCurrentDirectoryW(W(Dir.Path()).c_str());
  for (const std::string& File : {Dir / "output.txt", Dir / "linux.txt"}) {
    SCOPED_TRACE(File);
    Start(File);
    ASSERT_TRUE(WaitIdle());
    ASSERT_GE(Rows().rowCount(), 1);
    for (int I = 0; I < Rows().rowCount(); ++I)
      EXPECT_EQ(Rows().Row(I).State, hsGood) << Rows().Row(I).File;
    EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Verify complete.");
  }
  SetCurrentDirectoryW(Before);
}

// Explorer's "Copy as path" puts a path in double quotes: pasted into the input or the output, it
// is the path inside them. A checksum file dropped from Explorer switches to Verify.
TEST_F(WindowsGui, PathsCopiedAsPathAndDroppedChecksumFilesAreTaken) {
  WriteFile(Dir / "a b.txt", "abc");
  const std::string Sums = Dir / "sums.txt";
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").setText(Q(" \"" + Sums + "\" "));
  Start("\"" + (Dir / "a b.txt") + "\"");
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Rows().rowCount(), 1);
  EXPECT_EQ(Rows().Row(0).File, Dir / "a b.txt");
  EXPECT_EQ(TfrmMainProbe::OutputFile(*Form), Sums);

  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(QtForm(Sums))});
  QDragEnterEvent Enter(QPoint(500, 300), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Form.get(), &Enter);
  QDropEvent Drop(QPointF(500, 300), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form.get(), &Drop);
  EXPECT_EQ(Control<TRadioGroup>(*Form, "rgMode").ItemIndex(), 1);
  EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").text().toStdString(), Sums);
  Start("\"" + Sums + "\"");
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Messages.empty());
  ASSERT_EQ(Rows().rowCount(), 1);
  EXPECT_EQ(Rows().Row(0).State, hsGood);
}

// While a job writes its checksum file, others may read it but not write it.
TEST_F(WindowsGui, TheOutputIsSharedForReadingOnlyWhileAJobRuns) {
  const std::string Big = Dir / "big.bin";
  {
    HANDLE H = CreateFileW(W(Big).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    LARGE_INTEGER Size;
    Size.QuadPart = 8ll << 30;
    SetFilePointerEx(H, Size, nullptr, FILE_BEGIN);
    SetEndOfFile(H);
    CloseHandle(H);
  }
  const std::string Sums = Dir / "sums.txt";
  Control<TRadioGroup>(*Form, "rgAlgo").Button(2)->click();
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").setText(Q(Sums));
  Start(Big);
  ASSERT_TRUE(WaitFor([&] { return Control<QLabel>(*Form, "lblCurrent").text().endsWith('%'); }));
  HANDLE Reader = CreateFileW(W(Sums).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(Reader, INVALID_HANDLE_VALUE);
  if (Reader != INVALID_HANDLE_VALUE) CloseHandle(Reader);
  HANDLE Writer = CreateFileW(W(Sums).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(Writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (Writer != INVALID_HANDLE_VALUE) CloseHandle(Writer);
  Control<QPushButton>(*Form, "btnStop").click();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Stopped. 0 file(s) hashed.");
}

// ---- the real windows platform plugin ----

QString ScreenshotPath;  // where the WindowsPlatform test saves its picture, when given

TEST_F(WindowsGui, WindowsPlatformWindowOpensRunsAJobAndStops) {
  if (QGuiApplication::platformName() != "windows")
    GTEST_SKIP() << "runs on the windows platform plugin only";
  // The window is a real top-level window of this process with the program's caption.
  ASSERT_TRUE(WaitFor([&] { return Form->isVisible() && Form->windowHandle()->isExposed(); }, 20));
  const HWND Window = reinterpret_cast<HWND>(Form->winId());
  EXPECT_TRUE(IsWindowVisible(Window));
  wchar_t Title[256] = {};
  GetWindowTextW(Window, Title, 256);
  EXPECT_EQ(wintest::U(Title), "Sumbrix GUI v3.0 - KELM Checksum Calculator");

  // A calculate job over a small tree, with its checksum file, for the picture.
  MakeFolder(Dir / "photos");
  WriteFile(Dir / "report.txt", "Quarterly report\r\n");
  WriteFile(Dir / "sales.csv", "name,total\r\nwidgets,42\r\n");
  WriteFile(Dir / "photos\\beach.jpg", std::string(300000, 'b'));
  WriteFile(Dir / "photos\\forest.jpg", std::string(200000, 'f'));
  WriteFile(Dir / (Greek + ".txt"), "notes");
  Control<TRadioGroup>(*Form, "rgAlgo").Button(1)->click();
  Control<QCheckBox>(*Form, "chkRecurse").setChecked(true);
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").setText(Q(Dir / "checksums.txt"));
  Start(Dir / "*.*");
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Rows().rowCount(), 5);
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Done. 5 file(s) hashed.");
  if (!ScreenshotPath.isEmpty()) {
    // The window as it paints itself, the inputs shown from their start. Wine's theme draws
    // check boxes and radio buttons of the native (windowsvista) style as they were first painted,
    // so the picture takes Qt's classic Windows style, which draws them itself.
    const QString Native = QApplication::style()->name();
    QApplication::setStyle("windows");
    Control<QLineEdit>(*Form, "edtInput").setCursorPosition(0);
    Control<QLineEdit>(*Form, "edtOutput").setCursorPosition(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->grab().save(ScreenshotPath, "PNG")) << ScreenshotPath.toStdString();
    QApplication::setStyle(Native);
  }

  // A verify job of that file with a changed and a missing file.
  WriteFile(Dir / "sales.csv", "name,total\r\nwidgets,43\r\n");
  DeleteFileW(W(Dir / "photos\\forest.jpg").c_str());
  Control<TRadioGroup>(*Form, "rgMode").Button(1)->click();
  Start(Dir / "checksums.txt");
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Rows().rowCount(), 5);
  EXPECT_EQ(StatusText(), "Good: 3   Bad: 1   Missing: 1   Invalid: 0");

  // Stop ends a long job on the real platform too.
  const std::string Big = Dir / "big.bin";
  {
    HANDLE H = CreateFileW(W(Big).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER Size;
    Size.QuadPart = 8ll << 30;
    SetFilePointerEx(H, Size, nullptr, FILE_BEGIN);
    SetEndOfFile(H);
    CloseHandle(H);
  }
  Control<TRadioGroup>(*Form, "rgMode").Button(0)->click();
  Control<TRadioGroup>(*Form, "rgAlgo").Button(2)->click();
  Control<QCheckBox>(*Form, "chkOutput").setChecked(false);
  Start(Big);
  ASSERT_TRUE(WaitFor([&] { return Control<QLabel>(*Form, "lblCurrent").text().endsWith('%'); }));
  Control<QPushButton>(*Form, "btnStop").click();
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Stopping...");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Stopped. 0 file(s) hashed.");
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnStart").isEnabled());
}

}  // namespace

// Qt's options (-platform offscreen) come first on the command line; --screenshot=PATH names
// where the WindowsPlatform test saves its picture.
int main(int argc, char** argv) {
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  for (const QString& Arg : QCoreApplication::arguments())
    if (Arg.startsWith("--screenshot=")) ScreenshotPath = Arg.mid(13);
  return RUN_ALL_TESTS();
}

#include "test_windows_gui.moc"
