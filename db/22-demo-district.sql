-- The demo's district database (scripts/run): a copy of the demo for district 2 "Северный
-- район" with edits of its own waiting for the synchronisation. Run on the district copy only,
-- after 23-demo-synchronised.sql has marked the shared rows as synchronised on both sides.
SET TERM ^;
EXECUTE BLOCK AS
DECLARE VARIABLE T VARCHAR(63);
BEGIN
  -- The district keeps its own rows only.
  FOR SELECT TRIM(f.RDB$RELATION_NAME) FROM RDB$RELATION_FIELDS f
      JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = f.RDB$RELATION_NAME AND r.RDB$VIEW_BLR IS NULL
      WHERE f.RDB$FIELD_NAME = 'LOCAL_PREFIX' AND f.RDB$RELATION_NAME STARTING WITH 'T_'
        AND EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS i WHERE i.RDB$RELATION_NAME = f.RDB$RELATION_NAME
                    AND i.RDB$FIELD_NAME = 'IDENTIFY')
        AND f.RDB$RELATION_NAME NOT IN ('T_USER')
      INTO :T DO
    EXECUTE STATEMENT 'DELETE FROM ' || T || ' WHERE LOCAL_PREFIX IS DISTINCT FROM 2';
END^
SET TERM ;^

-- Waiting to travel: a person entered in the district and a correction of a synchronised one.
INSERT INTO T_PERSON (ID, FAMILY, NAME, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY)
  VALUES (2000000900, 'Районная', 'Мария', 2, DATE '2024-01-15', 0, 0);
UPDATE T_PERSON SET NAME = NAME || ' (уточнено в районе)', IDENTIFY = 2
  WHERE ID = (SELECT MIN(ID) FROM T_PERSON WHERE LOCAL_PREFIX = 2 AND STATUS IN (0, 1) AND IDENTIFY = 1);
SET GENERATOR G_PERSON TO 1000;
COMMIT;
