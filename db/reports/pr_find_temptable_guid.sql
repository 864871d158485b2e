-- One statement, installed as it stands by the database's owner when the database is made or upgraded.
-- Whether a GUID is among the map selection of a report run: one row with RES = 1, or no row.
-- Only the table of a run is read: a name of the runs' form that the database holds, quoted as
-- an identifier, so no other text ever reaches the dynamic statement.
CREATE PROCEDURE PR_FIND_TEMPTABLE_GUID (
  POLE VARCHAR(60),
  NAME_TABLE_TEMP VARCHAR(60))
RETURNS (
  RES INTEGER)
AS
DECLARE VARIABLE V_TABLE VARCHAR(63);
DECLARE VARIABLE V_GUID VARCHAR(256);
BEGIN
  RES = 0;
  V_TABLE = UPPER(TRIM(NAME_TABLE_TEMP));
  IF (V_TABLE IS NULL OR CHAR_LENGTH(V_TABLE) > 31
      OR V_TABLE NOT SIMILAR TO 'T\_[0-9]{2}\_[0-9]{2}\_[0-9]{3,4}\_[0-9]{2}\_[0-9]{2}[A-Z0-9\_]+' ESCAPE '\') THEN
    EXIT;
  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATIONS
                  WHERE RDB$RELATION_NAME = :V_TABLE AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0)) THEN
    EXIT;
  FOR EXECUTE STATEMENT ('SELECT FIRST 1 GUID FROM "' || V_TABLE || '" WHERE GUID = ?') (POLE)
    INTO :V_GUID
  DO
  BEGIN
    RES = 1;
    SUSPEND;
    EXIT;
  END
END
