#pragma once
// Identifiers of new job objects: 128 random bits written as 25 characters
// from "0"-"9" and "A"-"Z". The same text form names 128-bit content digests.
#include "platform/types.h"

#include <string>

// The 16-byte value, laid out like a GUID, as 25 base-36 digits, least
// significant first. The value is read as eight 16-bit words taken as digits
// of base 65520 (not 65536): stored jobs and content names were made this
// way, so distinct values may give one text.
std::string GuidToObjectIdString(const GUID& guid);
// A fresh identifier from the system's random source.
std::string NewObjectIdString();
