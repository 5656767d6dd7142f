#pragma once

#include "market/MarketRows.h"

#include <vector>

// The values of the market columns of every ad of table, worked out from the
// ads alone: the dollar prices (written into table's priceUsd too), the fair
// prices and deviations, the telephones' ads and dealers, and the re-listings.
// dealerMinCars: how many different cars (Model and Year) one telephone must
// offer for its ads to be a dealer's.
std::vector<MarketValues> workOutMarket(MarketTable& table, const RateTable& rates, int dealerMinCars);
