/* Create function... */
SET check_function_bodies = false;

SET SEARCH_PATH=public;

CREATE OR REPLACE FUNCTION public.line_value(q numeric, p numeric)
 RETURNS numeric
 LANGUAGE sql
 IMMUTABLE
AS $function$ select round(q * p, 2) $function$;

CREATE OR REPLACE FUNCTION public.near(a numeric, b numeric)
 RETURNS boolean
 LANGUAGE sql
 IMMUTABLE
AS $function$ select abs(a - b) < 0.5 $function$;

CREATE OR REPLACE FUNCTION public.not_negative(x numeric)
 RETURNS boolean
 LANGUAGE sql
 IMMUTABLE
AS $function$ select x >= 0 and x < 1e9 $function$;

ALTER TABLE public.stock_line ALTER COLUMN note DROP DEFAULT;

DROP FUNCTION public.note_or(text, text);

CREATE OR REPLACE FUNCTION public.note_or(t text, otherwise text)
 RETURNS text
 LANGUAGE sql
 IMMUTABLE
AS $function$ select coalesce(t, otherwise) $function$;

ALTER TABLE public.stock_line ALTER COLUMN note SET DEFAULT public.note_or(NULL::text, 'none'::text);

CREATE OR REPLACE PROCEDURE public.restock(IN n numeric)
 LANGUAGE plpgsql
AS $procedure$ begin update stock_line set qty = qty + n; end $procedure$;

DROP VIEW public.stock_value
;

DROP FUNCTION public.rounded(numeric);

CREATE OR REPLACE FUNCTION public.rounded(x numeric)
 RETURNS bigint
 LANGUAGE sql
 IMMUTABLE
AS $function$ select round(x, 0)::bigint $function$;


/* Create Table... */
CREATE TABLE public.stock_move(id integer not null,
line_id integer not null,
qty numeric not null);



/* Drop function... */
DROP FUNCTION public.obsolete(integer);

DROP FUNCTION public.twice(bigint);


/* Create function... */
CREATE OR REPLACE FUNCTION public.moved(line integer)
 RETURNS numeric
 LANGUAGE sql
 STABLE
BEGIN ATOMIC
 SELECT COALESCE(sum(stock_move.qty), (0)::numeric) AS "coalesce"
    FROM public.stock_move
   WHERE (stock_move.line_id = moved.line);
END;


/* Create Views... */
/* Create view: stock_value (ViwData.CreateDependDef) */
CREATE VIEW public.stock_value(
id,
amount)
 AS 
SELECT stock_line.id,
    public.rounded((stock_line.qty * stock_line.price)) AS amount
   FROM public.stock_line
;


/* Create Primary Key... */
ALTER TABLE public.stock_move ADD PRIMARY KEY (id);

