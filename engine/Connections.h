#pragma once
// The sinks advised on one object for one sink interface, and the connection
// point through which they are advised and unadvised.
#include "engine/Bitmap.h"

#include <map>
#include <memory>
#include <vector>

namespace mzrImage {

template <class Sink>
class SinkConnections
{
public:
    SinkConnections() : m_List(std::make_shared<List>()) {}
    SinkConnections(const SinkConnections&) = delete;
    SinkConnections& operator=(const SinkConnections&) = delete;

    // A connection point over these sinks (it keeps the list alive, not
    // the object).
    ComPtr<IConnectionPoint> MakeConnectionPoint() const
    {
        return ComPtr<IConnectionPoint>(new Point(m_List));
    }
    // The sinks advised now, each referenced, in the order of advising: a
    // sink may unadvise, or advise another, while they are called.
    std::vector<ComPtr<Sink>> Snapshot() const
    {
        std::vector<ComPtr<Sink>> sinks;
        sinks.reserve(m_List->sinks.size());
        for (const auto& [cookie, sink] : m_List->sinks)
            sinks.push_back(sink);
        return sinks;
    }

private:
    struct List
    {
        std::map<DWORD, ComPtr<Sink>> sinks;
        DWORD next = 1;
    };

    class Point : public ComObject<IConnectionPoint>
    {
    public:
        explicit Point(std::shared_ptr<List> list) : m_List(std::move(list)) {}

        HRESULT GetConnectionInterface(IID* iid) override
        {
            if (!iid)
                return E_POINTER;
            *iid = Sink::iid;
            return S_OK;
        }
        HRESULT Advise(IUnknown* sink, DWORD* cookie) override
        {
            if (!sink || !cookie)
                return E_POINTER;
            ComPtr<Sink> typed;
            if (FAILED(sink->QueryInterface(Sink::iid, reinterpret_cast<void**>(typed.put()))))
                return CONNECT_E_CANNOTCONNECT;
            *cookie = m_List->next++;
            m_List->sinks[*cookie] = typed;
            return S_OK;
        }
        HRESULT Unadvise(DWORD cookie) override
        {
            return m_List->sinks.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
        }

    private:
        std::shared_ptr<List> m_List;
    };

    std::shared_ptr<List> m_List;
};

} // namespace mzrImage
