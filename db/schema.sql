-- The tables of a Karvista ad database. Every database file is built from
-- this script (followed by reference.sql); the program itself creates no
-- tables. Text columns carry their declared size, which the program reads
-- (PRAGMA table_info) and cuts values to. Yes/no columns store -1 for yes and
-- 0 for no. Dates are 'YYYY-MM-DD', date-and-time 'YYYY-MM-DD HH:MM:SS'.
-- The column order of tblAd matters: Color comes before ColorDesc,
-- ColorExample and Metallic, and Phone1 before Phone2. Columns added after
-- the first release go at the end of tblAd; opening an older file adds the
-- ones it lacks (AddMissingAdColumns in DbFile.cpp lists them with their
-- types). PriceUsd to FirstPrice are the market columns: worked out over the
-- whole database after each fill and each extraction run, not from one ad's
-- text.

CREATE TABLE tblAd (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    -- The whole prepared text of the ad. Files made before kept it shortened
    -- to 255 characters and declare VARCHAR(255): the declaration of Ad is
    -- never a limit (the program stores no text above 32767 characters).
    Ad VARCHAR(32767),
    Newspaper VARCHAR(255),
    PubDate TEXT,
    Model VARCHAR(50),
    Price REAL,
    PriceCurrency VARCHAR(10),
    Year REAL,
    Distance REAL,
    State VARCHAR(50),
    Color VARCHAR(50),
    ColorDesc VARCHAR(100),
    ColorExample REAL,
    Metallic INTEGER NOT NULL DEFAULT 0,
    Corrosion INTEGER NOT NULL DEFAULT 0,
    Injector INTEGER NOT NULL DEFAULT 0,
    Automat INTEGER NOT NULL DEFAULT 0,
    Farkop INTEGER NOT NULL DEFAULT 0,
    MulTLock INTEGER NOT NULL DEFAULT 0,
    CenterLock INTEGER NOT NULL DEFAULT 0,
    Tonic INTEGER NOT NULL DEFAULT 0,
    AntiNoise INTEGER NOT NULL DEFAULT 0,
    Phone1 VARCHAR(20),
    Phone2 VARCHAR(20),
    Phone1District VARCHAR(50),
    Phone2District VARCHAR(50),
    UserNotes VARCHAR(255),
    AddTime TEXT,
    Favorites INTEGER NOT NULL DEFAULT 0,
    -- What the extractor knew about the ad: the city code it was read with
    -- (empty when none) and the address of the page it came from (a text
    -- file's file: address).
    CityCode VARCHAR(10) DEFAULT '',
    SourceUrl VARCHAR(2048) DEFAULT '',
    PriceUsd REAL,
    FairPrice REAL,
    PriceDeviation REAL,
    PhoneAds NUMERIC,
    Dealer INTEGER NOT NULL DEFAULT 0,
    FirstSeen TEXT,
    FirstPrice REAL
);

-- An ad met again on a later run is refused.
CREATE UNIQUE INDEX idxAdText ON tblAd (Ad) WHERE Ad <> '';
CREATE INDEX idxAdAddTime ON tblAd (AddTime);

CREATE TABLE tblSettings (
    SettingName VARCHAR(50) NOT NULL UNIQUE,
    SettingValue TEXT
);

-- Yearly average exchange rates: how many units of Currency one dollar
-- bought in Year ('руб', 'евро'; the dollar itself needs no row).
CREATE TABLE tblRates (
    Currency VARCHAR(10) NOT NULL,
    Year INTEGER NOT NULL,
    PerUsd REAL NOT NULL,
    UNIQUE (Currency, Year)
);

CREATE TABLE tblColors (
    ColorName VARCHAR(50),
    ColorDesc VARCHAR(100),
    ColorExample REAL,
    Metallic INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idxColorsName ON tblColors (ColorName);

CREATE TABLE tblAtsZonesMsk (
    FirstNums VARCHAR(50),
    AtsZone VARCHAR(100)
);
CREATE INDEX idxAtsZonesMskFirstNums ON tblAtsZonesMsk (FirstNums);

CREATE TABLE tblAtsZonesSpb (
    FirstNums VARCHAR(50),
    AtsZone VARCHAR(100)
);
CREATE INDEX idxAtsZonesSpbFirstNums ON tblAtsZonesSpb (FirstNums);

-- The rows of the filter list, in ascending ID (the order of addition).
CREATE TABLE tblAdFilters (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    TurnOn INTEGER NOT NULL DEFAULT 0,
    Conj VARCHAR(3) DEFAULT '',
    LeftBracket VARCHAR(1) DEFAULT '',
    Field VARCHAR(100) DEFAULT '',
    Op VARCHAR(20) DEFAULT '',
    Value VARCHAR(255) DEFAULT '',
    RightBracket VARCHAR(1) DEFAULT ''
);

-- The pages watched for new ads: each is read again every EveryMinutes
-- (numbered pages too when AllPages) while TurnOn; the last run's time
-- ("YYYY-MM-DD HH:MM:SS"), its counts and its error ('' when it went well).
CREATE TABLE tblWatch (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Url VARCHAR(2048) NOT NULL,
    Title VARCHAR(255) DEFAULT '',
    EveryMinutes INTEGER NOT NULL DEFAULT 60 CHECK (EveryMinutes >= 5),
    AllPages INTEGER NOT NULL DEFAULT 0,
    TurnOn INTEGER NOT NULL DEFAULT 1,
    LastRun TEXT,
    LastFound INTEGER,
    LastNew INTEGER,
    LastError TEXT DEFAULT ''
);
CREATE UNIQUE INDEX idxWatchUrl ON tblWatch (Url);

-- The makes the model reading knows: each spelling ads write (lower case,
-- either script, case forms too) with the make it names (upper case, in the
-- spelling's script); a popular model name that names its make where the make
-- is not written has the model (upper case) in Model.
CREATE TABLE tblMakes (
    Spelling VARCHAR(50) NOT NULL,
    Make VARCHAR(50) NOT NULL,
    Model VARCHAR(50) NOT NULL DEFAULT ''
);
