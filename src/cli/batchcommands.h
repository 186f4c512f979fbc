#pragma once

// Batch tag tools of the command line: commands that change a text field of many files by a rule.

#include "cli/clioptions.h"

namespace cli {

// case --style title|upper|lower|sentence|first [--field F,...] [--dry-run] FILE...
int Case(const CliArguments &args);
// replace [--field F,...] [--regex] [--match-case] [--whole-word] [--dry-run] FIND REPLACEMENT FILE...
int Replace(const CliArguments &args);

} // namespace cli
