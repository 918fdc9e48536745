#pragma once
// The program's version as the build found it: the project's version with
// the commit count and hash after it ("1.0.0+1142.ga27336d"), or the
// project's version alone outside a git checkout. The splash, the About box,
// "--version" and the package show this one text. The build writes the
// definitions (cmake/ProgramVersion.cmake).

const char* ProgramVersion();

// The date of the source the program was built from, "YYYY-MM-DD": that of
// SOURCE_DATE_EPOCH when the build had it, else the commit's.
const char* ProgramReleaseDate();
