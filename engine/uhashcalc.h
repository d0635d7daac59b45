// The hash engine's one public entry: one header per behaviour, each with its own contracts.
#pragma once

#include "hashkinds.h"     // hash kinds, result states and words, hex text
#include "hashfile.h"      // per-file hashing: one reader for the three kinds
#include "textutil.h"      // trimming, ASCII case, file-name part, local time text
#include "filelist.h"      // the folder scan: paths, folders and wildcards to a file list
#include "textlines.h"     // text files to lines: byte-order marks, line ends
#include "checksumfile.h"  // checksum lines: parse, classify tokens, write; the CSV fields
#include "verifyrecord.h"  // the verdict of one checksum record
