-- The demo's main and district databases start as if synchronised once (scripts/run): the
-- district's rows are marked synchronised (IDENTIFY 1) on both sides, so a run carries only
-- what changed since.
SET TERM ^;
EXECUTE BLOCK AS
DECLARE VARIABLE T VARCHAR(63);
BEGIN
  FOR SELECT TRIM(f.RDB$RELATION_NAME) FROM RDB$RELATION_FIELDS f
      JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = f.RDB$RELATION_NAME AND r.RDB$VIEW_BLR IS NULL
      WHERE f.RDB$FIELD_NAME = 'LOCAL_PREFIX' AND f.RDB$RELATION_NAME STARTING WITH 'T_'
        AND EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS i WHERE i.RDB$RELATION_NAME = f.RDB$RELATION_NAME
                    AND i.RDB$FIELD_NAME = 'IDENTIFY')
      INTO :T DO
    EXECUTE STATEMENT 'UPDATE ' || T || ' SET IDENTIFY = 1 WHERE LOCAL_PREFIX = 2 AND IDENTIFY = 0';
END^
SET TERM ;^
-- The users stay whole in both databases (22-demo-district.sql keeps them): all of them shared.
UPDATE T_USER SET IDENTIFY = 1 WHERE IDENTIFY = 0;
COMMIT;
