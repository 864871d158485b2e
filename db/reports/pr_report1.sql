-- One statement, installed as it stands by the database's owner when the database is made or upgraded.
-- The general report: the holders of the agricultural kinds of right under the boundary plot,
-- their five areas in hectares summed into one row per kind of right (per farm and kind when a
-- rural settlement is chosen); always at least one row. The map selection is applied here.
CREATE PROCEDURE PR_REPORT1 (
  PDATE DATE,
  PPERSON_ID NUMERIC(15,0),
  PENTERPRISE_ID NUMERIC(15,0),
  P INTEGER,
  PRIGHT_TYPE_ID NUMERIC(15,0),
  PCHARGE_TYPE_ID NUMERIC(15,0),
  PPERIOD INTEGER,
  PAREA NUMERIC(15,3),
  PPERMITTED_USE_TYPE_ID NUMERIC(15,0),
  PLAND_CATEGORY_ID NUMERIC(15,0),
  PLAND_GROUP_ID NUMERIC(15,0),
  PLAND_TYPE_ID NUMERIC(15,0),
  PNOT_REGISTRATION_TYPE INTEGER,
  PREGISTRATION_TYPE_ID NUMERIC(15,0),
  POBJECT_ID NUMERIC(15,0),
  PLAND_ID NUMERIC(15,0),
  PUNIT_TYPE_ID NUMERIC(15,0),
  PAREA_COND VARCHAR(2),
  PIS_INVESTMENT INTEGER,
  PTRANSLATE_CATEGORY INTEGER,
  PSETTLE_ID NUMERIC(15,0),
  PIS_PERSON INTEGER,
  PIS_ENTERPRISE INTEGER,
  PNAME_TABLE VARCHAR(100),
  PBOOLKARTA INTEGER)
RETURNS (
  SETTLE_NAME VARCHAR(200),
  KOLKHOZ_NAME VARCHAR(200),
  LRIGHT_NAME VARCHAR(200),
  LAREA_CATEGORY NUMERIC(18,5),
  LAREA_GROUP NUMERIC(18,5),
  LAREA_TYPE NUMERIC(18,5),
  LAREA_REGISTRATION1 NUMERIC(18,5),
  LAREA_REGISTRATION2 NUMERIC(18,5),
  FGUID VARCHAR(255))
AS
  DECLARE VARIABLE vRightName VARCHAR(200);
  DECLARE VARIABLE vOwnerId NUMERIC(15,0);
  DECLARE VARIABLE vKolkhozId NUMERIC(15,0);
  DECLARE VARIABLE vSettleName VARCHAR(200);
  DECLARE VARIABLE vKolkhozName VARCHAR(200);
  DECLARE VARIABLE vOwnerArea NUMERIC(18,3);
  DECLARE VARIABLE vOwnerUnit NUMERIC(15,0);
  DECLARE VARIABLE vShareNum INTEGER;
  DECLARE VARIABLE vShareDen INTEGER;
  DECLARE VARIABLE vLandId NUMERIC(15,0);
  DECLARE VARIABLE vLandArea NUMERIC(18,3);
  DECLARE VARIABLE vLandUnit NUMERIC(15,0);
  DECLARE VARIABLE vRightId NUMERIC(15,0);
  DECLARE VARIABLE vPlotHa NUMERIC(18,5);
  DECLARE VARIABLE vHolderHa NUMERIC(18,5);
  DECLARE VARIABLE vCategory NUMERIC(18,5);
  DECLARE VARIABLE vGroup NUMERIC(18,5);
  DECLARE VARIABLE vType NUMERIC(18,5);
  DECLARE VARIABLE vReg1 NUMERIC(18,5);
  DECLARE VARIABLE vReg2 NUMERIC(18,5);
  DECLARE VARIABLE vHasGroup INTEGER = 0;
BEGIN
  LRIGHT_NAME = '';
  KOLKHOZ_NAME = NULL;
  SETTLE_NAME = NULL;
  FGUID = NULL;
  LAREA_CATEGORY = 0;
  LAREA_GROUP = 0;
  LAREA_TYPE = 0;
  LAREA_REGISTRATION1 = 0;
  LAREA_REGISTRATION2 = 0;

  -- One select for both kinds of holder: a holder row has one owner type, so the person and
  -- the legal entity joins never both match and no row repeats.
  FOR SELECT rt.NAME, ro.ID, l.KOLKHOZ_ID, s.NAME, k.NAME,
             ro.AREA, ro.UNIT_TYPE_ID, ro.SHARE_NUMERATOR, ro.SHARE_DENOMINATOR,
             l.ID, l.AREA, l.UNIT_TYPE_ID, r.ID
        FROM PR_REC_LAND(:PLAND_ID) l
        JOIN T_LAND_RIGHT lr ON lr.LAND_ID = l.ID
        JOIN T_RIGHT r ON r.ID = lr.RIGHT_ID
        JOIN T_RIGHT_TYPE rt ON rt.ID = r.RIGHT_TYPE_ID
        JOIN T_RIGHT_OWNER ro ON ro.LAND_RIGHT_ID = lr.ID
        LEFT JOIN T_PERSON pe ON ro.OWNER_TYPE = 'Физическое лицо' AND pe.ID = ro.PERSON_ID
        LEFT JOIN T_ENTERPRISE en ON ro.OWNER_TYPE = 'Юридическое лицо' AND en.ID = ro.ENTERPRISE_ID
        LEFT JOIN T_KOLKHOZ k ON :PSETTLE_ID <> 0 AND k.ID = l.KOLKHOZ_ID
        LEFT JOIN T_SETTLE s ON s.ID = k.SETTLE_ID
        WHERE
          -- the plots chosen on the map (the table is read only when the map is used)
          (:PBOOLKARTA = 1
           OR (:PBOOLKARTA = 0 AND l.GUID IS NOT NULL
               AND EXISTS (SELECT 1 FROM PR_FIND_TEMPTABLE_GUID(l.GUID, :PNAME_TABLE) WHERE RES = 1)))
          -- the holder: which one and which kinds
          AND ((pe.ID IS NOT NULL
                AND (pe.BEGIN_DATE IS NULL OR pe.BEGIN_DATE <= :PDATE) AND (pe.END_DATE IS NULL OR pe.END_DATE >= :PDATE)
                AND pe.IDENTIFY <> 3
                AND (:P = 0 OR (:P = 1 AND pe.ID = :PPERSON_ID))
                AND (:PIS_PERSON = 1 OR (:PIS_PERSON = 0 AND :PIS_ENTERPRISE = 0)))
               OR (en.ID IS NOT NULL
                AND (en.BEGIN_DATE IS NULL OR en.BEGIN_DATE <= :PDATE) AND (en.END_DATE IS NULL OR en.END_DATE >= :PDATE)
                AND en.IDENTIFY <> 3
                AND (:P = 0 OR (:P = 2 AND en.ID = :PENTERPRISE_ID))
                AND (:PIS_ENTERPRISE = 1 OR (:PIS_PERSON = 0 AND :PIS_ENTERPRISE = 0))))
          -- the agricultural kinds of right
          AND (r.RIGHT_TYPE_ID BETWEEN 2 AND 4 OR r.RIGHT_TYPE_ID BETWEEN 10 AND 45
               OR r.RIGHT_TYPE_ID IN (47, 55))
          -- the plot, the link, the right and the holder row valid on the date and live
          AND (l.BEGIN_DATE IS NULL OR l.BEGIN_DATE <= :PDATE) AND (l.END_DATE IS NULL OR l.END_DATE >= :PDATE)
          AND (lr.BEGIN_DATE IS NULL OR lr.BEGIN_DATE <= :PDATE) AND (lr.END_DATE IS NULL OR lr.END_DATE >= :PDATE)
          AND (r.BEGIN_DATE IS NULL OR r.BEGIN_DATE <= :PDATE) AND (r.END_DATE IS NULL OR r.END_DATE >= :PDATE)
          AND (ro.BEGIN_DATE IS NULL OR ro.BEGIN_DATE <= :PDATE) AND (ro.END_DATE IS NULL OR ro.END_DATE >= :PDATE)
          AND lr.IDENTIFY <> 3 AND r.IDENTIFY <> 3 AND ro.IDENTIFY <> 3
          AND (:PSETTLE_ID = 0 OR s.ID = :PSETTLE_ID)
          -- filters on the plot
          AND (:PRIGHT_TYPE_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_RIGHT lr2 JOIN T_RIGHT r2 ON r2.ID = lr2.RIGHT_ID
                 WHERE lr2.LAND_ID = l.ID AND r2.RIGHT_TYPE_ID = :PRIGHT_TYPE_ID
                   AND (lr2.BEGIN_DATE IS NULL OR lr2.BEGIN_DATE <= :PDATE) AND (lr2.END_DATE IS NULL OR lr2.END_DATE >= :PDATE)
                   AND (r2.BEGIN_DATE IS NULL OR r2.BEGIN_DATE <= :PDATE) AND (r2.END_DATE IS NULL OR r2.END_DATE >= :PDATE)
                   AND lr2.IDENTIFY <> 3 AND r2.IDENTIFY <> 3))
          -- the term is the right's own (its term dates), not the dates of the row's version
          AND (:PCHARGE_TYPE_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_RIGHT lr2 JOIN T_RIGHT r2 ON r2.ID = lr2.RIGHT_ID
                 WHERE lr2.LAND_ID = l.ID AND r2.CHARGE_TYPE_ID = :PCHARGE_TYPE_ID
                   AND (lr2.BEGIN_DATE IS NULL OR lr2.BEGIN_DATE <= :PDATE) AND (lr2.END_DATE IS NULL OR lr2.END_DATE >= :PDATE)
                   AND (r2.BEGIN_DATE IS NULL OR r2.BEGIN_DATE <= :PDATE) AND (r2.END_DATE IS NULL OR r2.END_DATE >= :PDATE)
                   AND lr2.IDENTIFY <> 3 AND r2.IDENTIFY <> 3
                   AND (:PPERIOD = 0
                        OR :PPERIOD = ROUND(r2.PERIOD * (SELECT KOEF FROM PR_UNIT_KOEF(r2.UNIT_TYPE_ID, :PUNIT_TYPE_ID)), 6)
                        OR :PPERIOD = ROUND((r2.RIGHT_END_DATE - r2.RIGHT_BEGIN_DATE)
                                            * (SELECT KOEF FROM PR_UNIT_KOEF(117, :PUNIT_TYPE_ID)), 6))))
          -- the plot's hectares at the report's five decimals, so an inexact factor tips no comparison
          AND (:PAREA = 0 OR 1 = (
                SELECT CASE :PAREA_COND
                         WHEN '>' THEN IIF(CAST(l.AREA * u.KOEF AS NUMERIC(18,5)) > :PAREA, 1, 0)
                         WHEN '<' THEN IIF(CAST(l.AREA * u.KOEF AS NUMERIC(18,5)) < :PAREA, 1, 0)
                         WHEN '=' THEN IIF(CAST(l.AREA * u.KOEF AS NUMERIC(18,5)) = :PAREA, 1, 0)
                         WHEN '>=' THEN IIF(CAST(l.AREA * u.KOEF AS NUMERIC(18,5)) >= :PAREA, 1, 0)
                         WHEN '<=' THEN IIF(CAST(l.AREA * u.KOEF AS NUMERIC(18,5)) <= :PAREA, 1, 0)
                         ELSE 0 END
                  FROM RDB$DATABASE LEFT JOIN PR_UNIT_KOEF(l.UNIT_TYPE_ID, 21) u ON 1 = 1))
          AND (:PPERMITTED_USE_TYPE_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_USE x
                 WHERE x.LAND_ID = l.ID AND x.PERMITTED_USE_TYPE_ID = :PPERMITTED_USE_TYPE_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:PLAND_CATEGORY_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_CHARACTERISTIC x
                 WHERE x.LAND_ID = l.ID AND x.LAND_CATEGORY_ID = :PLAND_CATEGORY_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:PLAND_GROUP_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_CHARACTERISTIC x
                 WHERE x.LAND_ID = l.ID AND x.LAND_GROUP_ID = :PLAND_GROUP_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:PIS_INVESTMENT = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_CHARACTERISTIC x
                 WHERE x.LAND_ID = l.ID AND x.IS_INVESTMENT = 1
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:PTRANSLATE_CATEGORY = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_CHARACTERISTIC x
                 WHERE x.LAND_ID = l.ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3
                   AND EXISTS (SELECT 1 FROM T_LAND_CHARACTERISTIC y
                                WHERE y.LAND_ID = l.ID AND y.IDENTIFY <> 3
                                  AND y.LAND_CATEGORY_ID <> x.LAND_CATEGORY_ID)))
          AND (:PLAND_TYPE_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_LAND_TYPE x
                 WHERE x.LAND_ID = l.ID AND x.LAND_TYPE_ID = :PLAND_TYPE_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:POBJECT_ID = 0 OR EXISTS (
                SELECT 1 FROM T_LAND_OBJECT x
                 WHERE x.LAND_ID = l.ID AND x.OBJECT_ID = :POBJECT_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          -- filters on the holder's right
          AND (:PNOT_REGISTRATION_TYPE = 0 OR NOT EXISTS (
                SELECT 1 FROM T_RIGHT_REGISTRATION_TYPE x
                 WHERE x.RIGHT_ID = r.ID AND x.REGISTRATION_TYPE_ID IS NOT NULL
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
          AND (:PREGISTRATION_TYPE_ID = 0 OR EXISTS (
                SELECT 1 FROM T_RIGHT_REGISTRATION_TYPE x
                 WHERE x.RIGHT_ID = r.ID AND x.REGISTRATION_TYPE_ID = :PREGISTRATION_TYPE_ID
                   AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
                   AND x.IDENTIFY <> 3))
        ORDER BY 5, 1
        INTO :vRightName, :vOwnerId, :vKolkhozId, :vSettleName, :vKolkhozName,
             :vOwnerArea, :vOwnerUnit, :vShareNum, :vShareDen,
             :vLandId, :vLandArea, :vLandUnit, :vRightId
  DO
  BEGIN
    -- The holder's hectares: its own area plus its share of the plot, each term 0 when empty.
    vPlotHa = NULL;
    SELECT CAST(:vLandArea * KOEF AS NUMERIC(18,5)) FROM PR_UNIT_KOEF(:vLandUnit, 21) INTO :vPlotHa;
    vHolderHa = NULL;
    SELECT CAST(:vOwnerArea * KOEF AS NUMERIC(18,5)) FROM PR_UNIT_KOEF(:vOwnerUnit, 21) INTO :vHolderHa;
    vHolderHa = COALESCE(vHolderHa, 0)
              + COALESCE(vShareNum * vPlotHa / IIF(vShareDen = 0, 1, vShareDen), 0);

    vCategory = IIF(EXISTS (
        SELECT 1 FROM T_LAND_CHARACTERISTIC x
         WHERE x.LAND_ID = :vLandId AND x.LAND_CATEGORY_ID = 1 AND x.IDENTIFY <> 3
           AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)),
        vHolderHa, 0);
    vGroup = IIF(EXISTS (
        SELECT 1 FROM T_LAND_CHARACTERISTIC x
         WHERE x.LAND_ID = :vLandId AND x.LAND_GROUP_ID = 1 AND x.IDENTIFY <> 3
           AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)),
        vHolderHa, 0);
    vReg1 = IIF(EXISTS (
        SELECT 1 FROM T_RIGHT_REGISTRATION_TYPE x
         WHERE x.RIGHT_ID = :vRightId AND x.REGISTRATION_TYPE_ID = 1 AND x.IDENTIFY <> 3
           AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)),
        vHolderHa, 0);
    vReg2 = IIF(EXISTS (
        SELECT 1 FROM T_RIGHT_REGISTRATION_TYPE x
         WHERE x.RIGHT_ID = :vRightId AND x.REGISTRATION_TYPE_ID = 2 AND x.IDENTIFY <> 3
           AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)),
        vHolderHa, 0);
    -- The plot's own arable land.
    vType = 0;
    SELECT COALESCE(SUM(COALESCE(CAST(x.AREA * u.KOEF AS NUMERIC(18,5)), 0)
                        + COALESCE(x.SHARE_NUMERATOR * :vPlotHa / IIF(x.SHARE_DENOMINATOR = 0, 1, x.SHARE_DENOMINATOR), 0)), 0)
      FROM T_LAND_LAND_TYPE x
      LEFT JOIN PR_UNIT_KOEF(x.UNIT_TYPE_ID, 21) u ON 1 = 1
     WHERE x.LAND_ID = :vLandId AND x.LAND_TYPE_ID = 1 AND x.IDENTIFY <> 3
       AND (x.BEGIN_DATE IS NULL OR x.BEGIN_DATE <= :PDATE) AND (x.END_DATE IS NULL OR x.END_DATE >= :PDATE)
      INTO :vType;

    -- A group is one farm (none without a settlement) and one kind of right.
    IF (vHasGroup = 1 AND NOT (TRIM(vKolkhozName) IS NOT DISTINCT FROM TRIM(KOLKHOZ_NAME)
                               AND TRIM(vRightName) IS NOT DISTINCT FROM TRIM(LRIGHT_NAME))) THEN
    BEGIN
      SUSPEND;
      vHasGroup = 0;
    END
    IF (vHasGroup = 0) THEN
    BEGIN
      LRIGHT_NAME = vRightName;
      KOLKHOZ_NAME = vKolkhozName;
      SETTLE_NAME = vSettleName;
      LAREA_CATEGORY = 0;
      LAREA_GROUP = 0;
      LAREA_TYPE = 0;
      LAREA_REGISTRATION1 = 0;
      LAREA_REGISTRATION2 = 0;
      vHasGroup = 1;
    END
    LAREA_CATEGORY = LAREA_CATEGORY + vCategory;
    LAREA_GROUP = LAREA_GROUP + vGroup;
    -- The arable land in the proportion of the holder's agricultural hectares to the plot's:
    -- holders who share a plot count it once between them, and no group shows more arable
    -- than agricultural land.
    LAREA_TYPE = LAREA_TYPE + IIF(vPlotHa > 0, CAST(vType * 1e0 * vCategory / vPlotHa AS NUMERIC(18,5)), 0);
    LAREA_REGISTRATION1 = LAREA_REGISTRATION1 + vReg1;
    LAREA_REGISTRATION2 = LAREA_REGISTRATION2 + vReg2;
  END
  -- The last group, or the one row of zeros when no holder passed.
  SUSPEND;
END
