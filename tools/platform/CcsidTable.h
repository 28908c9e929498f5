// CcsidTable.h - the CCSIDs the tool reads MQIIH text in: each with the name of its converter on
// every system, and what the two systems' converters are known to disagree on. A CCSID not here
// is refused on every system alike.
#ifndef OSTREVEL_TOOLS_PLATFORM_CCSIDTABLE_H
#define OSTREVEL_TOOLS_PLATFORM_CCSIDTABLE_H

#include <cstdint>

namespace host {

struct CcsidRow {
    std::int32_t ccsid;
    const char* iconvName;     // the converter's name for iconv
    unsigned windowsCodePage;  // Windows' code page (1201, UTF-16 big-endian, the tool's own)
    // The code page defines no C1 controls: a byte that decodes to one (U+0080 to U+009F) is
    // one it leaves undefined, which Windows hands on as the control of the same value.
    bool noC1Controls;
    // Bytes the systems' tables define differently (one has a character, the other none):
    // text on neither, so that both read the same.
    const char* disputedBytes;
};

inline constexpr CcsidRow CCSID_TABLE[] = {
    {37, "IBM037", 37, false, ""},         {273, "IBM273", 20273, false, ""},
    {277, "IBM277", 20277, false, ""},     {278, "IBM278", 20278, false, ""},
    {280, "IBM280", 20280, false, ""},     {284, "IBM284", 20284, false, ""},
    {285, "IBM285", 20285, false, ""},     {297, "IBM297", 20297, false, ""},
    {367, "ASCII", 20127, false, ""},      {437, "IBM437", 437, false, ""},
    {500, "IBM500", 500, false, ""},       {775, "IBM775", 775, false, ""},
    {819, "ISO-8859-1", 28591, false, ""}, {850, "IBM850", 850, false, ""},
    {852, "IBM852", 852, false, ""},       {855, "IBM855", 855, false, ""},
    {857, "IBM857", 857, false, ""},       {860, "IBM860", 860, false, ""},
    {861, "IBM861", 861, false, ""},       {862, "IBM862", 862, false, ""},
    {863, "IBM863", 863, false, ""},       {865, "IBM865", 865, false, ""},
    {866, "IBM866", 866, false, ""},       {871, "IBM871", 20871, false, ""},
    {912, "ISO-8859-2", 28592, false, ""}, {913, "ISO-8859-3", 28593, false, ""},
    {914, "ISO-8859-4", 28594, false, ""}, {915, "ISO-8859-5", 28595, false, ""},
    {920, "ISO-8859-9", 28599, false, ""}, {923, "ISO-8859-15", 28605, false, ""},
    {1047, "IBM1047", 1047, false, ""},    {1140, "IBM1140", 1140, false, ""},
    {1141, "IBM1141", 1141, false, ""},    {1142, "IBM1142", 1142, false, ""},
    {1143, "IBM1143", 1143, false, ""},    {1144, "IBM1144", 1144, false, ""},
    {1145, "IBM1145", 1145, false, ""},    {1146, "IBM1146", 1146, false, ""},
    {1147, "IBM1147", 1147, false, ""},    {1148, "IBM1148", 1148, false, ""},
    {1149, "IBM1149", 1149, false, ""},    {1200, "UTF-16BE", 1201, false, ""},
    {1208, "UTF-8", 65001, false, ""},     {1250, "CP1250", 1250, true, ""},
    {1251, "CP1251", 1251, true, ""},      {1252, "CP1252", 1252, true, ""},
    {1253, "CP1253", 1253, true, ""},      {1254, "CP1254", 1254, true, ""},
    {1255, "CP1255", 1255, true, "\xCA"},  // U+05BA on Windows only
    {1256, "CP1256", 1256, true, ""},      {1257, "CP1257", 1257, true, ""},
    {1258, "CP1258", 1258, true, ""},      {5348, "CP1252", 1252, true, ""},
};

// The row of `ccsid`, or null when the tool reads no text in it.
inline const CcsidRow* ccsidRow(std::int32_t ccsid) {
    for (const CcsidRow& row : CCSID_TABLE) {
        if (row.ccsid == ccsid) return &row;
    }
    return nullptr;
}

}  // namespace host

#endif  // OSTREVEL_TOOLS_PLATFORM_CCSIDTABLE_H
