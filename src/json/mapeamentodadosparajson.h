// The eight column-to-JSON field maps of the outside livestock-traceability service (slaughter
// schedule, producer invoice, carcass classification, carcass weight and lot, supplier lot,
// carcass side). They are built once when the module is loaded and released when it is
// unloaded; in between they never change. Nothing in the module looks anything up in them:
// they are vocabulary kept for the product family's other screens.
#pragma once

#include "json/dedadosparajson.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace r13::json {

// An ordered list of (key, entry) pairs, keyed by the entry's dataset column name. Pairs stay in
// insertion order, keys may repeat, and a lookup ignores letter case and finds the first pair
// with that key. The list owns its entries and frees them in order when it goes.
class MapaDadosParaJSON {
public:
    MapaDadosParaJSON() = default;
    ~MapaDadosParaJSON();
    MapaDadosParaJSON(const MapaDadosParaJSON &) = delete;
    MapaDadosParaJSON &operator=(const MapaDadosParaJSON &) = delete;

    void append(const QString &key, std::unique_ptr<TDeDadosParaJSON> entry) { m_pairs.emplace_back(key, std::move(entry)); }
    int count() const { return int(m_pairs.size()); }
    const QString &key(int index) const { return m_pairs.at(size_t(index)).first; }
    TDeDadosParaJSON *entry(int index) const { return m_pairs.at(size_t(index)).second.get(); }
    int indexOf(const QString &key) const;  // -1 when absent
    TDeDadosParaJSON *find(const QString &key) const;  // nullptr when absent

private:
    std::vector<std::pair<QString, std::unique_ptr<TDeDadosParaJSON>>> m_pairs;
};

// The maps, nullptr before buildMaps() and after releaseMaps(). Read-only in between.
extern MapaDadosParaJSON *MapaEscalaAbate;
extern MapaDadosParaJSON *MapaNotaFiscalProdutor;
extern MapaDadosParaJSON *MapaClassificacaoCarcaca;
extern MapaDadosParaJSON *MapaCarcacaPesoLote;
extern MapaDadosParaJSON *MapaCarcacaPeso;
extern MapaDadosParaJSON *MapaCarcacaLote;
extern MapaDadosParaJSON *MapaLoteFornecedor;
extern MapaDadosParaJSON *MapaLadoCarcaca;

// Clears the variable, then frees every entry of the map in order and the list. A variable
// that holds no list is left alone. Never fails.
void LiberaMapa(MapaDadosParaJSON *&mapa) noexcept;

// Builds the eight maps in order (load time). Calling it while they exist does nothing.
void buildMaps();
// LiberaMapa on each of the eight maps (unload time).
void releaseMaps() noexcept;

} // namespace r13::json
