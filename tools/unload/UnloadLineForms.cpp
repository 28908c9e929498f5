// UnloadLineForms.cpp - every form a line of an unload file can take, and what the reader does
// with it: the one table the reader's refusals and the guide's table are worded from.
#include "UnloadReader.h"

namespace host {

// The table is indexed by a LineForm's value, so its rows must stay in the enum's order. Rows
// marked true describe lines the reader accepts; rows marked false describe refusals. The long
// text of a row is the wording refuse() puts after the file's line, followed by a colon and
// whatever was found when there is any. For example, a line starting with Q is refused as "unknown
// line kind" followed by that character quoted.
const LineFormRule UNLOAD_LINE_FORMS[] = {
    {LineForm::ByteOrderMark, true, "byte-order-mark",
     "a UTF-8 byte order mark (EF BB BF) at the very start of the file is skipped"},
    {LineForm::LineEnd, true, "line-end",
     "a line ends at LF; one CR right before the LF belongs to the line end"},
    {LineForm::NoLineEnd, false, "no-line-end",
     "the file ends inside this line, without its line end: cut short?"},
    {LineForm::Nul, false, "nul", "a NUL byte: not a text file"},
    {LineForm::LongLine, false, "long-line", "line longer than 65536 bytes"},
    {LineForm::Blank, true, "blank", "a line that is empty or only blanks and tabs is skipped"},
    {LineForm::Comment, true, "comment",
     "a line starting with * is a comment: before the first message, a header line written "
     "back with the messages; elsewhere skipped"},
    {LineForm::UnknownKind, false, "unknown-kind", "unknown line kind"},
    {LineForm::NLine, true, "n-line",
     "a line starting with N starts a message and is kept as read"},
    {LineForm::MessageStart, true, "message-start",
     "an A line after data, or with a code the message already has, starts the next message"},
    {LineForm::ALine, true, "a-line",
     "A, a blank, a code of 3 characters, a blank and the value (which may be empty)"},
    {LineForm::NotALine, false, "a-line-form", "an A line is \"A CCC value\""},
    {LineForm::UnknownCode, false, "unknown-code", "unknown MQMD field"},
    {LineForm::NumberField, true, "number",
     "ENC and CCS: a decimal 32-bit integer, trailing blanks allowed"},
    {LineForm::NotNumber, false, "not-number", "a value that is not a decimal 32-bit number"},
    {LineForm::HexField, true, "hex-field",
     "MSI, COI and GRP (48 digits), ACC and AIX (64), AOX (8): hex digits of either case, "
     "trailing blanks allowed; MSI gives the JSON msgId, in upper case"},
    {LineForm::NotHexField, false, "not-hex-field",
     "a value that is not its field's number of hex digits"},
    {LineForm::FormatField, true, "format",
     "FMT: at most 8 bytes once trailing blanks are trimmed, padded with blanks to 8 as the "
     "MQMD holds it (an empty value is 8 blanks)"},
    {LineForm::FormatTooLong, false, "format-too-long", "an FMT over 8 bytes"},
    {LineForm::OtherField, true, "other-field", "any other code's value is kept as read"},
    {LineForm::MissingField, false, "missing-field",
     "a message without its ENC, CCS and FMT lines"},
    {LineForm::DataBeforeA, false, "data-before-a", "data before any A line"},
    {LineForm::NoBlankAfterKind, false, "data-line-form",
     "a data line needs a blank after its kind"},
    {LineForm::XData, true, "x-data",
     "X: hex digit pairs of either case up to the first blank or the line end, a byte each"},
    {LineForm::XTextColumn, true, "x-text-column",
     "X: a blank after the hex and any text after it (the utility's text column) are ignored"},
    {LineForm::XNoHex, false, "x-no-hex", "a text column without hex before it"},
    {LineForm::OddHex, false, "odd-hex", "an odd number of hex digits"},
    {LineForm::NotHex, false, "not-hex", "a character that is not hex"},
    {LineForm::SQuoted, true, "s-quoted",
     "S \"...\": the bytes between the quotes, ~\" a quote and ~~ a tilde (a ~ before any other "
     "character stays, with it); blanks and tabs after the closing quote are ignored"},
    {LineForm::SNoClosingQuote, false, "s-no-closing-quote", "a string without its closing quote"},
    {LineForm::STextAfterQuote, false, "s-text-after-quote",
     "text after the string's closing quote"},
    {LineForm::SPlain, true, "s-plain",
     "S without a quote after its blank: the rest of the line less its trailing blanks and tabs"},
    {LineForm::TData, true, "t-data", "T: the rest of the line as it stands"},
    {LineForm::TooLarge, false, "too-large", "a message larger than --max-input-size"},
};
// The check covers the number of rows, not their order. A row added or dropped without the enum
// changing fails the build, but two swapped rows still compile, and each form would then be worded
// with the other's rule.
static_assert(sizeof UNLOAD_LINE_FORMS / sizeof UNLOAD_LINE_FORMS[0] ==
                  static_cast<std::size_t>(LineForm::TooLarge) + 1,
              "a row for every form");

// A lookup is a direct index with no search. It holds for every LineForm whose value lies inside
// the table, which the row count above ties to TooLarge.
const LineFormRule& lineFormRule(LineForm form) {
    return UNLOAD_LINE_FORMS[static_cast<std::size_t>(form)];  // rows in the forms' order
}

}  // namespace host
