#!/bin/sh
# The floor of `karvista-cli update`: ONE bulk UPDATE statement, by the sqlite3
# tool, of the 29 columns update writes (the 22 derived columns and the 7
# market columns), with values of the kinds and sizes update writes, each
# an expression of the row's ID or AddTime, so that every row changes.
# Run it on a fresh copy of a file as `karvista-cli clear` leaves it (the
# columns empty), the state update is timed from:
#
#   hyperfine --prepare 'cp big0.sqlite f.sqlite' 'taskset -c 0,1 bench/db/update_floor.sh f.sqlite'
#
# What it leaves out, and update cannot: reading and analysing the texts,
# and working the market values out over the whole table.
set -e
exec sqlite3 "$1" "UPDATE tblAd SET
  Model = CASE ID % 4 WHEN 0 THEN 'ВАЗ-2107' WHEN 1 THEN 'Москвич-2141' WHEN 2 THEN 'Opel-Vectra' ELSE 'ВАЗ-2121' END,
  Price = 1000 + ID % 9000, PriceCurrency = CASE ID % 3 WHEN 0 THEN '\$' WHEN 1 THEN 'у.е.' ELSE 'руб' END,
  Year = 1980 + ID % 25, Distance = 1000 * (ID % 300), State = CASE ID % 2 WHEN 0 THEN 'отл.' ELSE '' END,
  Color = 'белый', ColorDesc = 'Белый', ColorExample = 16777215 - ID % 7, Metallic = -(ID % 2),
  Corrosion = -(ID % 3 = 0), Injector = -(ID % 5 = 0), Automat = -(ID % 7 = 0), Farkop = -(ID % 2 = 1),
  MulTLock = -(ID % 11 = 0), CenterLock = -(ID % 4 = 0), Tonic = -(ID % 6 = 0), AntiNoise = -(ID % 9 = 0),
  Phone1 = '(812)' || (3000000 + ID % 999983), Phone2 = CASE ID % 5 WHEN 0 THEN '(812)' || (2000000 + ID) ELSE '' END,
  Phone1District = 'Центральный', Phone2District = CASE ID % 5 WHEN 0 THEN 'Приморский' ELSE '' END,
  PriceUsd = 1000.25 + ID % 9000, FairPrice = 1100 + ID % 8000, PriceDeviation = ID % 41 - 20,
  PhoneAds = 1 + ID % 3, Dealer = -(ID % 10 = 0), FirstSeen = AddTime, FirstPrice = 1000.25 + ID % 7000"
