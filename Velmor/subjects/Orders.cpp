/*
 * Loads order lines from an archive into a table keyed by subject, then answers lookups and
 * quantity sums. ReadOrderTable passes each subject's lines from ReadOrderLines to SetLines. Each
 * count precedes its entries in the stream, so the reads must keep their order.
 */
#include "Velmor/subjects/Orders.h"

#include "ArchiveValues.h"
#include "Velmor/subjects/SubjectsErrors.h"

const std::vector<OrderLine>& COrders::GetLines(const std::string& subject) const
{
    static const std::vector<OrderLine> none;
    auto it = m_Lines.find(subject);
    // The reference follows the table: a later SetLines for this subject changes what it shows,
    // and RemoveAll invalidates it.
    return it == m_Lines.end() ? none : it->second;
}

void COrders::SetLines(const std::string& subject, const std::vector<OrderLine>& lines)
{
    m_Lines[subject] = lines;
}

std::int32_t COrders::SumQuantity(const std::vector<OrderLine>& lines, std::int32_t code)
{
    // Unsigned, since signed overflow is undefined: 2147483647 plus 1 returns -2147483648.
    std::uint32_t sum = 0; // wraps like the 32-bit sum it stands for
    for (const OrderLine& line : lines)
        for (const OrderItem& item : *line.items)
            if (item.code == code)
                sum += std::uint32_t(item.quantity);
    return std::int32_t(sum);
}

void ReadOrderLines(mzr::Archive& ar, std::vector<OrderLine>& lines)
{
    lines.clear();
    ReadVersionWord(ar, "Order", 403);
    const auto count = std::uint32_t(ar.ReadInt32());
    for (std::uint32_t i = 0; i < count; ++i) {
        OrderLine line;
        line.name = ReadArchiveString(ar);
        auto& items = line.items.MakeUnique();
        const auto itemCount = std::uint32_t(ar.ReadInt32());
        for (std::uint32_t k = 0; k < itemCount; ++k) {
            OrderItem item;
            item.code = ar.ReadInt32();
            item.name = ReadArchiveString(ar);
            item.quantity = ar.ReadInt32();
            items.push_back(std::move(item));
        }
        // Added only once all its items are read, so a failure leaves no partial line.
        lines.push_back(std::move(line));
    }
}

void ReadOrderTable(mzr::Archive& ar, COrders& orders)
{
    orders.RemoveAll();
    ReadVersionWord(ar, "Order", 484);
    // Signed: a negative count reads no subjects.
    const std::int32_t count = ar.ReadInt32();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string subject = ReadObjectID(ar);
        std::vector<OrderLine> lines;
        ReadOrderLines(ar, lines);
        // Reached only after all the subject's lines were read.
        orders.SetLines(subject, lines);
    }
}
