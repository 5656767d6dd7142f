-- Reference rows shipped inside every database: the version mark, the
-- colour vocabulary and the telephone-exchange districts. Users may correct
-- these tables with any SQLite tool.

INSERT INTO tblSettings (SettingName, SettingValue) VALUES ('DbVersion', '5');
