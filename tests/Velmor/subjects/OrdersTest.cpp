/*
 * Checks a table that maps a subject's identifier to its order lines, where each line has a name
 * and a list of items with a product code and a quantity. The bytes are put together by hand, read
 * into the table and queried by totals per code. Damaged tables are then read to see which level
 * reports the failure.
 */
#include "Velmor/subjects/Orders.h"

#include "SubjectsTestSupport.h"

#include <gtest/gtest.h>

using namespace subjectstest;

namespace {

Bytes Item(std::int32_t code, std::int32_t quantity)
{
    return Cat({U32(std::uint32_t(code)), Str("p"), U32(std::uint32_t(quantity))});
}

} // namespace

TEST(OrdersTest, QuantitiesAreTotalledByProductCode)
{
    const Bytes lines = Cat({{0x00, 0x01},
                             U32(2),
                             Str("Package A"),
                             U32(2),
                             Item(3, 2),
                             Item(5, 1),
                             Str("Package B"),
                             U32(1),
                             Item(3, 4)});
    const Bytes table = Cat({{0x00, 0x01},
                             U32(3),
                             Id("S"),
                             lines,
                             Id("T"),
                             lines,
                             Id("T"),
                             Cat({{0x00, 0x01}, U32(1), Str("Later"), U32(1), Item(3, 1)})});
    COrders orders;
    EXPECT_EQ(ReadBack(table, [&](mzr::Archive& ar) { ReadOrderTable(ar, orders); }), 0u);
    // Code 3 occurs in both packages, so its total is 2 + 4 = 6, while code 5 occurs only in the
    // first.
    EXPECT_EQ(COrders::SumQuantity(orders.GetLines("S"), 3), 6);
    EXPECT_EQ(COrders::SumQuantity(orders.GetLines("S"), 5), 1);
    EXPECT_EQ(orders.GetLines("S")[1].name, "Package B");
    EXPECT_EQ(COrders::SumQuantity(orders.GetLines("T"), 3), 1); // the later entry wins
    // An unknown subject gives empty lines instead of a failure, and their total is 0.
    EXPECT_TRUE(orders.GetLines("none").empty());
    EXPECT_EQ(COrders::SumQuantity(orders.GetLines("none"), 3), 0);

    // Lines handed on share their items.
    orders.SetLines("U", orders.GetLines("S"));
    EXPECT_TRUE(orders.GetLines("U")[0].items.SharesBodyWith(orders.GetLines("S")[0].items));
}

TEST(OrdersTest, DamagedTablesFail)
{
    COrders orders;
    auto read = [&](const Bytes& b) {
        return Failure([&] { ReadBack(b, [&](mzr::Archive& ar) { ReadOrderTable(ar, orders); }); });
    };
    EXPECT_EQ(read({0x00, 0x02, 0, 0, 0, 0}), "archive 7 Order(484)");
    // The table's version is accepted here and that of the lines inside it is refused, so the
    // failure names another position.
    EXPECT_EQ(read(Cat({{0x00, 0x01}, U32(1), Id("S"), {0x00, 0x02}})), "archive 7 Order(403)");
    // Both the line count and the item count are 0xFFFFFFFF with a single item behind them; the
    // read must stop at the end of the data.
    EXPECT_EQ(read(Cat({{0x00, 0x01},
                        U32(1),
                        Id("S"),
                        {0x00, 0x01},
                        U32(0xFFFFFFFF),
                        Str("x"),
                        U32(0xFFFFFFFF),
                        Item(3, 1)})),
              "archive 3");
    // The first entry is complete but has no lines, and the second identifier breaks off after one
    // byte.
    EXPECT_EQ(read(Cat({{0x00, 0x01}, U32(2), Id("S"), {0x00, 0x01}, U32(0), {0x00}})),
              "archive 3");
    EXPECT_TRUE(orders.GetLines("S").empty());
}
