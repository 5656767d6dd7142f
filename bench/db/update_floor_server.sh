#!/bin/sh
# The floor of `karvista-cli update` on a server: ONE bulk UPDATE statement,
# by psql, of the 29 columns update writes (the 22 derived columns and the 7
# market columns), the same values as bench/db/update_floor.sh gives a file,
# each an expression of the row's ID or AddTime, so that every row changes.
# Run it on a fresh copy of a collection as `karvista-cli clear` leaves it:
#
#   bench/db/update_floor_server.sh HOST DATABASE
#
# What it leaves out, and update cannot: reading the texts to the program,
# analysing them, and working the market values out over the whole table.
set -e
exec psql -q -X -h "$1" -U postgres -d "$2" -v ON_ERROR_STOP=1 -c "UPDATE tblAd SET
  Model = CASE ID % 4 WHEN 0 THEN 'ВАЗ-2107' WHEN 1 THEN 'Москвич-2141' WHEN 2 THEN 'Opel-Vectra' ELSE 'ВАЗ-2121' END,
  Price = 1000 + ID % 9000, PriceCurrency = CASE ID % 3 WHEN 0 THEN '\$' WHEN 1 THEN 'у.е.' ELSE 'руб' END,
  Year = 1980 + ID % 25, Distance = 1000 * (ID % 300), State = CASE ID % 2 WHEN 0 THEN 'отл.' ELSE '' END,
  Color = 'белый', ColorDesc = 'Белый', ColorExample = 16777215 - ID % 7, Metallic = -(ID % 2),
  Corrosion = -(ID % 3 = 0)::int, Injector = -(ID % 5 = 0)::int, Automat = -(ID % 7 = 0)::int,
  Farkop = -(ID % 2 = 1)::int, MulTLock = -(ID % 11 = 0)::int, CenterLock = -(ID % 4 = 0)::int,
  Tonic = -(ID % 6 = 0)::int, AntiNoise = -(ID % 9 = 0)::int,
  Phone1 = '(812)' || (3000000 + ID % 999983), Phone2 = CASE ID % 5 WHEN 0 THEN '(812)' || (2000000 + ID) ELSE '' END,
  Phone1District = 'Центральный', Phone2District = CASE ID % 5 WHEN 0 THEN 'Приморский' ELSE '' END,
  PriceUsd = 1000.25 + ID % 9000, FairPrice = 1100 + ID % 8000, PriceDeviation = ID % 41 - 20,
  PhoneAds = 1 + ID % 3, Dealer = -(ID % 10 = 0)::int, FirstSeen = AddTime, FirstPrice = 1000.25 + ID % 7000"
