-- One statement, run as it stands at the login account's connection (the account owns it).
-- Whether a GUID is among the map selection of a report; until the reports are built, never.
CREATE PROCEDURE PR_FIND_TEMPTABLE_GUID (
  POLE VARCHAR(60),
  NAME_TABLE_TEMP VARCHAR(60))
RETURNS (
  RES INTEGER)
AS
BEGIN
  RES = 0;
  SUSPEND;
END
