// The entry of the window tests: the offscreen platform gets one screen of the size asked for
// (SUMBRIX_TEST_SCREEN, "WIDTHxHEIGHT", 1920x1200 when unset), then the application and the tests.
#include <QApplication>
#include <QByteArray>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::LetWritesPastTheSizeLimitFail();  // as the program starts
  // The offscreen platform gets one screen of the size asked for, through its configuration file.
  std::filesystem::path Config;
  const QByteArray Platform = qgetenv("QT_QPA_PLATFORM");
  if (Platform.isEmpty() || Platform == "offscreen") {
    QByteArray Screen = qgetenv("SUMBRIX_TEST_SCREEN");
    if (Screen.isEmpty()) Screen = "1920x1200";
    const QList<QByteArray> Size = Screen.split('x');
    if (Size.size() != 2 || Size[0].toInt() <= 0 || Size[1].toInt() <= 0) {
      fprintf(stderr, "SUMBRIX_TEST_SCREEN must be WIDTHxHEIGHT, not %s\n", Screen.constData());
      return 2;
    }
    Config =
        std::filesystem::temp_directory_path() /
        ("sumbrix-test-screen-" + std::to_string(QCoreApplication::applicationPid()) + ".json");
    std::ofstream(Config) << "{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": "
                          << Size[0].toInt() << ", \"height\": " << Size[1].toInt()
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + Config.string().c_str());
  }
  QApplication App(argc, argv);
  if (!Config.empty()) std::filesystem::remove(Config);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
