// The console program sumbrix: option grammar, header block, calculate and verify runs.
#pragma once

#include <string>
#include <vector>

#include "uhashcalc.h"

// Run options filled from the command line, left to right.
struct TConsoleOptions {
  THashAlgo HashAlgo = haCRC;
  bool Recurse = false;
  bool ListMode = false;
  bool VerifyMode = false;
  std::string InputFileName;
  std::string FileSpec;
  size_t IgnoredSpecs = 0;  // arguments after FileSpec that are no option either
  // The first of --help, -h, -? (Help) or --version (Version) met: the run is only that.
  enum TAsk { Run, Help, Version } Ask = Run;
};

// Something option reading met that takes effect in argument order.
struct TOptionNote {
  enum TKind { InvalidParameter, OpenOutput } Kind;
  std::string Argument;
};

// Reads the arguments (without the program name) into Options; invalid options and -o are
// returned as notes, in order.
std::vector<TOptionNote> ParseArguments(const std::vector<std::string>& Args,
                                        TConsoleOptions& Options);

// Writes "sumbrix: " and What as one line on standard error, after blanking a progress line
// that stands there; a failure to write is swallowed.
void ReportFailure(const std::string& What);

// Runs the whole program on the arguments (without the program name) and returns the exit
// status. Output and I/O failures raise std::system_error.
int RunConsole(const std::vector<std::string>& Args);

// The program's entry on every system: RunConsole, then standard output flushed; a failure is
// reported as one line on standard error ("sumbrix: " and what failed) with exit status 1.
int ConsoleMain(const std::vector<std::string>& Args);
