#pragma once
// The orders placed for a job's subjects, read from the job file and never
// written: per subject, order lines of products with their quantities.
#include "ObjectID.h"
#include "SharedContainer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mzr {
class Archive;
}

struct OrderItem
{
    std::int32_t code = 0;
    std::string name;
    std::int32_t quantity = 0;
};

struct OrderLine
{
    SharedContainer<std::vector<OrderItem>> items;
    std::string name;
};

class COrders
{
public:
    // The subject's lines; one shared empty vector for a subject without.
    const std::vector<OrderLine>& GetLines(const std::string& subject) const;
    // The items vectors are shared, not copied.
    void SetLines(const std::string& subject, const std::vector<OrderLine>& lines);
    // The quantities of the items of that product code, summed in 32 bits.
    static std::int32_t SumQuantity(const std::vector<OrderLine>& lines, std::int32_t code);
    void RemoveAll() { m_Lines.clear(); }

private:
    std::map<std::string, std::vector<OrderLine>, ObjectIDLess> m_Lines;
};

// Empties the table, then reads it; a subject stored twice keeps its later
// lines, and subjects read before a failure keep theirs.
void ReadOrderTable(mzr::Archive& ar, COrders& orders);
void ReadOrderLines(mzr::Archive& ar, std::vector<OrderLine>& lines);
