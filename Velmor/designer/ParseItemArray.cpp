/*
 * Holds selected parse items as raw pointers and counts references by hand, on the item and on
 * each ancestor up to the root. Every element owns its own set of references, so whatever enters
 * the array must pass through AddChain once and leave through ReleaseChain once.
 */
#include "Velmor/designer/ParseItemArray.h"

namespace {

using mzrImage::IImageParseItem;

// An item with a parent and a root above it gets three references, one on each level. Two siblings
// in the array put two on each shared ancestor.
void AddChain(IImageParseItem* item)
{
    for (ComPtr<IImageParseItem> p(item); p; p = p->GetParent())
        p->AddRef();
}

void ReleaseChain(IImageParseItem* item)
{
    // The parent is read before each release; the chain's own reference on
    // it keeps it alive for the next step.
    while (item) {
        IImageParseItem* parent = item->GetParent().get();
        item->Release();
        item = parent;
    }
}

// Compares as a COM identity: one object gives the same IUnknown pointer whichever interface it
// was reached through. A level without an image gives null.
ComPtr<IUnknown> IdentityOf(IImageParseItem* item)
{
    ComPtr<mzrImage::IImage> image = item->GetImage();
    return image ? image.as<IUnknown>() : nullptr;
}

// The two chains stand for the same objects, level by level, and end together.
bool SameChain(IImageParseItem* a, IImageParseItem* b)
{
    ComPtr<IImageParseItem> x(a), y(b);
    while (x && y) {
        if (IdentityOf(x.get()).get() != IdentityOf(y.get()).get())
            return false;
        x = x->GetParent();
        y = y->GetParent();
    }
    // One chain may run out first: three levels against four match three times and still differ
    // here.
    return !x && !y;
}

} // namespace

ParseItemArray::ParseItemArray(const ParseItemArray& other)
{
    for (IImageParseItem* item : other.m_Items)
        Add(item);
}

ParseItemArray& ParseItemArray::operator=(const ParseItemArray& other)
{
    if (this != &other) {
        // The copy takes its references before the old elements lose theirs, which happens when
        // copy is destroyed at the end of this block.
        ParseItemArray copy(other);
        std::swap(m_Items, copy.m_Items);
    }
    return *this;
}

ParseItemArray::~ParseItemArray()
{
    RemoveAll();
}

void ParseItemArray::Add(IImageParseItem* item)
{
    // The push comes first because it can throw; no reference has been taken by then.
    m_Items.push_back(item);
    AddChain(item);
}

bool ParseItemArray::Remove(IImageParseItem* item)
{
    for (std::size_t i = 0; i < m_Items.size(); ++i)
        if (m_Items[i] == item)
            return RemoveAt(i);
    return false;
}

bool ParseItemArray::RemoveAt(std::size_t index)
{
    if (index >= m_Items.size())
        return false;
    IImageParseItem* item = m_Items[index];
    m_Items.erase(m_Items.begin() + std::ptrdiff_t(index));
    ReleaseChain(item);
    return true;
}

void ParseItemArray::RemoveAll()
{
    while (!m_Items.empty())
        RemoveAt(0);
}

bool ParseItemArray::Contains(IImageParseItem* item) const
{
    return std::find(m_Items.begin(), m_Items.end(), item) != m_Items.end();
}

bool ParseItemArray::Remap(mzrImage::IPageItem* items)
{
    if (m_Items.empty())
        return false;
    if (!items) {
        RemoveAll();
        return true;
    }
    const std::int32_t count = items->GetCount();
    std::size_t k = 0;
    while (k < m_Items.size()) {
        ComPtr<IImageParseItem> match;
        for (std::int32_t i = 0; i < count && !match; ++i) {
            ComPtr<IImageParseItem> candidate = items->GetItem(Variant::FromI4(i));
            if (candidate && SameChain(m_Items[k], candidate.get()))
                match = candidate;
        }
        if (!match) {
            RemoveAt(k);
            // k stays put, since the next element has moved into this place.
            continue;
        }
        // The old chain is let go while match still holds the new item, which then gets references
        // for the array.
        ReleaseChain(m_Items[k]);
        m_Items[k] = match.get();
        AddChain(match.get());
        ++k;
    }
    return true;
}
