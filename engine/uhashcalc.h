// The engine as the two programs (sumbrix, sumbrix-gui) see it: the headers of its behaviours,
// each with its own contracts. The engine itself, the tests and the tools include the header of
// the behaviour they use.
#pragma once

#include "hashkinds.h"     // hash kinds, result states and words, hex text
#include "hashfile.h"      // per-file hashing: one reader for the three kinds
#include "textutil.h"      // trimming, ASCII case, file-name part, local time text
#include "filelist.h"      // the folder scan: paths, folders and wildcards to a file list
#include "textlines.h"     // text files to lines: byte-order marks, line ends
#include "checksumfile.h"  // checksum lines: parse, classify tokens, write; the CSV fields
#include "verifyrecord.h"  // the verdict of one checksum record
