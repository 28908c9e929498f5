// ConversionTest.cpp - the work buffer a conversion takes under each direction and capacity,
// and each cause a body's conversion can have, with the body it produces as literal bytes.
#include "Conversion.h"
#include "TestSupport.h"

namespace {

using namespace ostrevel;
using namespace ostrevel_test;

// Each row is the plan expected for one direction and capacity. ToIms reserves 4 bytes ahead of
// the body, so bytes is the capacity plus 4: 100 gives 104, and 0 gives 4. FromIms reserves
// nothing. At 2147483647 the sum is 2147483651, which lies past the int32 range, so it is expected
// as a size_t without wrapping. Any negative capacity, down to the most negative int32, yields
// CapacityNegative with nothing reserved and no bytes.
TEST(Conversion, TheWorkBufferFollowsDirectionAndCapacity) {
    struct Case {
        Direction direction;
        std::int32_t capacity;
        ConversionCause cause;
        std::int32_t reserved;
        std::size_t bytes;
    };
    const Case cases[] = {
        {Direction::ToIms, 100, ConversionCause::Converted, 4, 104},
        {Direction::FromIms, 100, ConversionCause::Converted, 0, 100},
        {Direction::ToIms, 0, ConversionCause::Converted, 4, 4},
        {Direction::FromIms, 0, ConversionCause::Converted, 0, 0},
        {Direction::ToIms, 2147483647, ConversionCause::Converted, 4, std::size_t{2147483651U}},
        {Direction::ToIms, -1, ConversionCause::CapacityNegative, 0, 0},
        {Direction::FromIms, -2147483647 - 1, ConversionCause::CapacityNegative, 0, 0},
    };
    for (const Case& c : cases) {
        const WorkBufferPlan plan = planWorkBuffer(c.direction, c.capacity);
        EXPECT_EQ(plan.cause, c.cause) << c.capacity;
        EXPECT_EQ(plan.reserved, c.reserved) << c.capacity;
        EXPECT_EQ(plan.bytes, c.bytes) << c.capacity;
        // The capacity is expected back unchanged on every row, including the refused ones.
        EXPECT_EQ(plan.capacity, c.capacity);
    }
}

TEST(Conversion, EachCauseOfABody) {
    // The three segments carry "ab", nothing and "c". Stripping joins them to "abc" and counts 3
    // segments, with the empty one counted.
    const Bytes framed = concat({segment(bytesOf("ab")), segment({}), segment(bytesOf("c"))});
    struct Case {
        const char* name;
        Direction direction;
        std::int32_t capacity;
        Bytes body;
        ConversionCause cause;
        Bytes output;  // converted: the body produced
        std::int32_t segments;
        std::int32_t errorOffset;  // broken framing: the bad prefix
    };
    // In the wrapped case the leading 00 09 equals the 9 bytes produced: the 4-byte prefix plus
    // "hello". In broken framing, the first segment's 00 05 covers bytes 0 to 4. The next segment
    // then claims 9 bytes where only 5 remain, so one segment has been read and the error offset
    // is 5. An empty body at capacity 0 still converts, but the 1-byte body at capacity 0 is
    // refused. The 32768-byte body is refused even though capacity 40000 would hold it.
    const Case cases[] = {
        {"wrapped", Direction::ToIms, 5, bytesOf("hello"), ConversionCause::Converted,
         hexBytes("00 09 00 00 68 65 6C 6C 6F"), 1, 0},
        {"stripped", Direction::FromIms, 15, framed, ConversionCause::Converted, bytesOf("abc"), 3,
         0},
        {"empty at capacity 0",
         Direction::ToIms,
         0,
         {},
         ConversionCause::Converted,
         hexBytes("00 04 00 00"),
         1,
         0},
        {"empty stripped", Direction::FromIms, 0, {}, ConversionCause::Converted, {}, 0, 0},
        {"capacity negative",
         Direction::ToIms,
         -1,
         {},
         ConversionCause::CapacityNegative,
         {},
         0,
         0},
        {"capacity 0",
         Direction::FromIms,
         0,
         bytesOf("x"),
         ConversionCause::CapacityZero,
         {},
         0,
         0},
        {"one over",
         Direction::ToIms,
         4,
         bytesOf("hello"),
         ConversionCause::OverCapacity,
         {},
         0,
         0},
        {"too long for a segment",
         Direction::ToIms,
         40000,
         Bytes(32768, 1),
         ConversionCause::TooLongForOneSegment,
         {},
         0,
         0},
        {"broken framing",
         Direction::FromIms,
         100,
         hexBytes("00 05 00 00 41 00 09 00 00 42"),
         ConversionCause::BrokenFraming,
         {},
         1,
         5},
    };
    for (const Case& c : cases) {
        const WorkBufferPlan plan = planWorkBuffer(c.direction, c.capacity);
        // The buffer is prefilled with 0xEE, so a correct wrapped output shows that convertBody
        // wrote the reserved header itself rather than finding zeros there. The body goes in after
        // the reserved bytes, where the plan places it.
        Bytes work(static_cast<std::size_t>(plan.reserved) + c.body.size(), 0xEE);
        std::copy(c.body.begin(), c.body.end(), work.begin() + plan.reserved);
        const Conversion conversion =
            convertBody(plan, work.data(), static_cast<std::int64_t>(c.body.size()));
        EXPECT_EQ(conversion.cause, c.cause) << c.name;
        // A refused body is expected to produce an empty output, so its pointer and size must
        // together describe no bytes.
        EXPECT_EQ(Bytes(conversion.framed.output.pointer,
                        conversion.framed.output.pointer + conversion.framed.output.size),
                  c.output)
            << c.name;
        EXPECT_EQ(conversion.framed.segments, c.segments) << c.name;
        EXPECT_EQ(conversion.framed.errorOffset, c.errorOffset) << c.name;
    }
}

// A count from the broker outside the buffer is never taken as a length.
TEST(Conversion, ACountOutsideTheBufferIsRefused) {
    // Against capacity 10, counts below 0, counts above 10, and counts far past the int32 range
    // such as 2^40 all come back as OverCapacity, while exactly 10 is accepted. At capacity 0 a
    // count of -1 is still refused.
    const WorkBufferPlan plan = planWorkBuffer(Direction::FromIms, 10);
    EXPECT_EQ(checkBodyLength(plan, -1), ConversionCause::OverCapacity);
    EXPECT_EQ(checkBodyLength(plan, 11), ConversionCause::OverCapacity);
    EXPECT_EQ(checkBodyLength(plan, std::int64_t{1} << 40), ConversionCause::OverCapacity);
    EXPECT_EQ(checkBodyLength(plan, 10), ConversionCause::Converted);
    EXPECT_EQ(checkBodyLength(planWorkBuffer(Direction::FromIms, 0), -1),
              ConversionCause::OverCapacity);
}

}  // namespace
