-- The SQL functions a collection on a PostgreSQL server carries, with the
-- meanings our SQLite connections give like() and kvfold() (db/SqliteEngine.h):
--  - kvfold(text): Latin and Russian capitals (Ё included) to small letters,
--    every other character unchanged, whatever the server's locale;
--  - kvlike(pattern, text): "text LIKE pattern" as the program means it:
--    '%' any run, '_' one character, "[list]" and "[!list]" one character in
--    or not in the list (ranges "a-z" by code value, a '-' at either end
--    stands for itself, "[]" for nothing), everything else literal; letters
--    compare folded. An unclosed '[' is an error ("Invalid pattern string").
-- kvfold and kvlike are SQL functions the planner inlines: with a pattern
-- written in the query, the pattern is turned into a regular expression once.
-- Run after the tables are made (the trigger below is on tblAd).

SET client_min_messages = warning;

CREATE OR REPLACE FUNCTION kvfold(value text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN translate(value,
                 'ABCDEFGHIJKLMNOPQRSTUVWXYZАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ',
                 'abcdefghijklmnopqrstuvwxyzабвгдеёжзийклмнопрстуфхцчшщъыьэюя');

-- translate() is slow on long texts; lower() is twenty times faster and folds
-- exactly those letters in a text of ASCII and Russian only, under a ctype
-- that knows Cyrillic (whatever the database's own). Where the server has
-- such a ctype, kvfold takes lower() for those texts.
DO $$
BEGIN
    BEGIN
        CREATE COLLATION IF NOT EXISTS kvfold_ctype (provider = libc, locale = 'C.UTF-8');
    EXCEPTION WHEN OTHERS THEN
        BEGIN
            CREATE COLLATION IF NOT EXISTS kvfold_ctype (provider = icu, locale = 'und');
        EXCEPTION WHEN OTHERS THEN
            RETURN;
        END;
    END;
    IF lower('AZЁАЯ' COLLATE kvfold_ctype) = 'azёая' THEN
        -- Not declared STRICT: the planner inlines it only so (NULL gives NULL all the same).
        CREATE OR REPLACE FUNCTION kvfold(value text) RETURNS text
        LANGUAGE sql IMMUTABLE PARALLEL SAFE
        RETURN CASE WHEN value ~ '^[\x01-\x7fА-яЁё]*$' THEN lower(value COLLATE kvfold_ctype) COLLATE "default"
                    ELSE translate(value,
                                   'ABCDEFGHIJKLMNOPQRSTUVWXYZАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ',
                                   'abcdefghijklmnopqrstuvwxyzабвгдеёжзийклмнопрстуфхцчшщъыьэюя') END;
    END IF;
END;
$$;

-- One character of a list, as a bracket expression holds it literally.
CREATE OR REPLACE FUNCTION kvlike_item(c text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN CASE WHEN c ~ '[-\\^\[\]]' THEN '\' || c ELSE c END;

CREATE OR REPLACE FUNCTION kvlike_regex(pattern text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
AS $$
DECLARE
    out text := '^';
    n integer := char_length(pattern);
    i integer := 1;
    j integer;
    first integer;
    k integer;
    c text;
    items text;
    negate boolean;
BEGIN
    WHILE i <= n LOOP
        c := substr(pattern, i, 1);
        IF c = '%' THEN
            out := out || '.*';
        ELSIF c = '_' THEN
            out := out || '.';
        ELSIF c = '[' THEN
            j := i + 1;
            negate := false;
            IF j <= n AND substr(pattern, j, 1) = '!' THEN
                negate := true;
                j := j + 1;
            END IF;
            first := j;
            WHILE j <= n AND substr(pattern, j, 1) <> ']' LOOP
                j := j + 1;
            END LOOP;
            IF j > n THEN
                RAISE EXCEPTION 'Invalid pattern string' USING ERRCODE = '22025';
            END IF;
            IF first = j THEN
                -- "[]" stands for nothing, "[!]" for any one character.
                IF negate THEN
                    out := out || '.';
                END IF;
            ELSE
                items := '';
                k := first;
                WHILE k < j LOOP
                    IF k + 2 < j AND substr(pattern, k + 1, 1) = '-' THEN
                        IF ascii(substr(pattern, k, 1)) <= ascii(substr(pattern, k + 2, 1)) THEN
                            items := items || kvlike_item(substr(pattern, k, 1)) || '-' || kvlike_item(substr(pattern, k + 2, 1));
                        END IF;
                        k := k + 3;
                    ELSE
                        items := items || kvlike_item(substr(pattern, k, 1));
                        k := k + 1;
                    END IF;
                END LOOP;
                IF items = '' THEN
                    -- Only empty ranges: nothing is in the list.
                    out := out || CASE WHEN negate THEN '.' ELSE '[^\s\S]' END;
                ELSE
                    out := out || CASE WHEN negate THEN '[^' ELSE '[' END || items || ']';
                END IF;
            END IF;
            i := j;
        ELSIF c ~ '[.^$*+?()\[\]{}|\\]' THEN
            out := out || '\' || c;
        ELSE
            out := out || c;
        END IF;
        i := i + 1;
    END LOOP;
    RETURN out || '$';
END;
$$;

CREATE OR REPLACE FUNCTION kvlike(pattern text, value text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE
-- Not STRICT, so that it is inlined; a NULL gives NULL all the same.
-- Without lists our patterns are the server's own LIKE patterns with no
-- escape character; its LIKE is the faster matcher.
RETURN CASE WHEN strpos(pattern, '[') = 0
            THEN kvfold(value) OPERATOR(pg_catalog.~~) pg_catalog.like_escape(kvfold(pattern), '')
            ELSE kvfold(value) ~ kvlike_regex(kvfold(pattern)) END;

-- Ads added by anyone are announced to every other connection listening on
-- "karvista_ads" (the windows' counts of new ads), once per statement.
CREATE OR REPLACE FUNCTION kvads_added() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM pg_notify('karvista_ads', '');
    RETURN NULL;
END;
$$;

CREATE OR REPLACE TRIGGER trgAdsAdded AFTER INSERT ON tblAd
FOR EACH STATEMENT EXECUTE FUNCTION kvads_added();

-- "text LIKE pattern" and "NOT LIKE" in the collection's SQL mean our
-- patterns, as on our SQLite connections: the operators behind them are
-- ours in the public schema, which the database searches before the
-- built-in catalogue.
CREATE OR REPLACE FUNCTION kvlike_op(value text, pattern text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kvlike(pattern, value);

CREATE OR REPLACE FUNCTION kvnotlike_op(value text, pattern text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN NOT kvlike(pattern, value);

DROP OPERATOR IF EXISTS public.~~ (text, text);
DROP OPERATOR IF EXISTS public.!~~ (text, text);
CREATE OPERATOR public.~~ (LEFTARG = text, RIGHTARG = text, FUNCTION = kvlike_op);
CREATE OPERATOR public.!~~ (LEFTARG = text, RIGHTARG = text, FUNCTION = kvnotlike_op,
                            NEGATOR = OPERATOR(public.~~));

DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I SET search_path = public, pg_catalog', current_database());
END;
$$;
