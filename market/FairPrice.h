#pragma once

#include "market/MarketRows.h"

#include <vector>

// How the fair price is found. A model with at least fitMinAds priced ads
// over at least three ages gets a fit of log price on age and log mileage;
// any other ad gets the median price of the ads of its model and Year when
// there are at least medianMinAds of them, else no estimate.
struct FairPriceRules
{
    int fitMinAds = 30;
    int medianMinAds = 8;
    double trimmed = 0.2; // the share of the worst-fitting ads the fit leaves out
};

// The fair price in dollars of each ad of ads (rounded to the dollar), NaN
// for none. Reads model, year, adYear, distance and priceUsd. The models
// are shared out to threads threads.
std::vector<double> estimateFairPrices(const std::vector<MarketAd>& ads, const FairPriceRules& rules = {},
                                       int threads = 1);

// The age of a car in an ad: ad year - Year, within 0..60; -1 when either is
// missing or Year is no car's (outside 1800..2200).
int carAge(const MarketAd& ad);
