-- The lab's record on the school's PostgreSQL server: every record the computers deliver,
-- and the two functions they may call. Loaded once by the administrator, as the owner of
-- the database:
--   psql -v ON_ERROR_STOP=1 -d memoria -f /usr/share/memoria/memoria-lab.sql
-- The computers log in as a role that is a member of memoria_computers: they may call
-- memoria_lab.deliver() and memoria_lab.lab_record(), and neither read nor change the
-- table, which the functions reach with their owner's rights.

BEGIN;

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'memoria_computers') THEN
        CREATE ROLE memoria_computers NOLOGIN;
    END IF;
END
$$;

CREATE SCHEMA memoria_lab;
REVOKE ALL ON SCHEMA memoria_lab FROM PUBLIC;
GRANT USAGE ON SCHEMA memoria_lab TO memoria_computers;

-- Every delivery, in the order the server took them (arrival), which alone decides a tie:
-- the computers' clocks are information only.
CREATE TABLE memoria_lab.deliveries (
    arrival bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    delivery uuid NOT NULL UNIQUE,
    computer text NOT NULL,
    account text NOT NULL,
    name text NOT NULL CHECK (char_length(name) <= 255 AND name !~ '[\x01-\x1f\x7f-\x9f]'),
    score integer NOT NULL CHECK (score BETWEEN 0 AND 32767),
    clicks integer NOT NULL CHECK (clicks >= 0),
    board_times text[] NOT NULL,
    computer_time timestamptz,
    arrived timestamptz NOT NULL DEFAULT pg_catalog.clock_timestamp(),
    -- It beat the lab's record when it arrived.
    kept boolean NOT NULL,
    -- An administrator's verdict: no person played it. The record before it comes back.
    annulled boolean NOT NULL DEFAULT false,
    CHECK (char_length(computer) <= 255 AND char_length(account) <= 255),
    CHECK (cardinality(board_times) <= 32767)
);
REVOKE ALL ON memoria_lab.deliveries FROM PUBLIC;

-- The lab's record: the highest kept record not annulled, the earliest of a tie.
CREATE FUNCTION memoria_lab.lab_record(OUT score integer, OUT name text)
    RETURNS SETOF record
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT d.score, d.name FROM memoria_lab.deliveries AS d
    WHERE d.kept AND NOT d.annulled
    ORDER BY d.score DESC, d.arrival
    LIMIT 1
$$;

-- One computer's record, in one transaction: under a lock that lets no other delivery in
-- between the check and the insert, a delivery already seen changes nothing (a retry after
-- a lost answer counts once), and a record is kept only if strictly higher than the lab's.
CREATE FUNCTION memoria_lab.deliver(p_delivery uuid, p_computer text, p_account text,
                                    p_name text, p_score integer, p_clicks integer,
                                    p_board_times text[], p_computer_time timestamptz,
                                    OUT score integer, OUT name text)
    RETURNS SETOF record
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    LOCK TABLE memoria_lab.deliveries IN SHARE ROW EXCLUSIVE MODE;
    IF NOT EXISTS (SELECT FROM memoria_lab.deliveries AS d WHERE d.delivery = p_delivery) THEN
        INSERT INTO memoria_lab.deliveries
            (delivery, computer, account, name, score, clicks, board_times, computer_time, kept)
        VALUES (p_delivery, p_computer, p_account, p_name, p_score, p_clicks,
                coalesce(p_board_times, '{}'), p_computer_time,
                p_score > coalesce((SELECT max(d.score) FROM memoria_lab.deliveries AS d
                                    WHERE d.kept AND NOT d.annulled), 0));
    END IF;
    RETURN QUERY SELECT r.score, r.name FROM memoria_lab.lab_record() AS r;
END
$$;

REVOKE ALL ON FUNCTION memoria_lab.lab_record() FROM PUBLIC;
REVOKE ALL ON FUNCTION memoria_lab.deliver(uuid, text, text, text, integer, integer, text[],
                                           timestamptz) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION memoria_lab.lab_record() TO memoria_computers;
GRANT EXECUTE ON FUNCTION memoria_lab.deliver(uuid, text, text, text, integer, integer, text[],
                                              timestamptz) TO memoria_computers;

-- For the administrator: the history, newest first.
CREATE VIEW memoria_lab.history AS
    SELECT arrival, arrived, computer, account, name, score, clicks, board_times,
           computer_time, kept, annulled
    FROM memoria_lab.deliveries ORDER BY arrival DESC;
REVOKE ALL ON memoria_lab.history FROM PUBLIC;

COMMIT;
