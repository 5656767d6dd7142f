#pragma once

#include "market/MarketRows.h"

#include <vector>

// What the market calculations found for the ads of one table, kept as few
// words per ad as will give each ad's values back: the fair prices, the ad
// whose extraction time and dollar price are each ad's first, and per
// telephone its ads and whether they are a dealer's.
class MarketResults
{
public:
    // The values of the market columns of the ad at row of table (the table
    // the results were worked out from).
    MarketValues at(const MarketTable& table, std::size_t row) const;

    // What is known of one telephone number.
    struct Phone
    {
        int ads = 0;
        bool dealer = false;
    };

private:
    friend MarketResults workOutMarket(const MarketTable& table, int dealerMinCars);
    std::vector<double> m_fair;  // by row
    std::vector<int> m_first;    // by row: the row of the car's first ad (the row itself when none before)
    std::vector<Phone> m_phones; // by number of MarketTable::phones
};

// The market values of every ad of table, worked out from the ads alone:
// the fair prices and deviations, the telephones' ads and dealers, and the
// re-listings (the dollar prices are the table's).
// dealerMinCars: how many different cars (Model and Year) one telephone must
// offer for its ads to be a dealer's.
MarketResults workOutMarket(const MarketTable& table, int dealerMinCars);
