/* Drop trigger... */
DROP TRIGGER voucher_shout ON public.voucher;

DROP TRIGGER voucher_touch ON public.voucher;


/* Create function... */
SET check_function_bodies = false;

SET SEARCH_PATH=public;

CREATE OR REPLACE FUNCTION public.number_voucher()
 RETURNS trigger
 LANGUAGE plpgsql
AS E'\nbegin\n    if new.no is null or new.no = '''' then\n        new.no := ''PT'' || lpad(new.id::text, 3, ''0'');\n    end if;\n    return new;\nend ';

CREATE OR REPLACE FUNCTION public.touch()
 RETURNS trigger
 LANGUAGE plpgsql
AS E'\nbegin\n    new.updated_at := clock_timestamp();\n    return new;\nend ';

CREATE OR REPLACE FUNCTION public.voucher_list_insert()
 RETURNS trigger
 LANGUAGE plpgsql
AS E'\nbegin\n    insert into voucher (id, no, amount) values (new.id, new.no, new.amount);\n    return new;\nend ';


/* Drop function... */
DROP FUNCTION public.shout();


/* Create Views... */
/* Create view: voucher_list (ViwData.CreateDependDef) */
CREATE VIEW public.voucher_list(
id,
no,
amount)
 AS 
SELECT voucher.id,
    voucher.no,
    voucher.amount
   FROM public.voucher
;


/* Create trigger... */
ALTER TABLE public.voucher DISABLE TRIGGER voucher_audit;

CREATE TRIGGER voucher_number BEFORE INSERT ON public.voucher FOR EACH ROW EXECUTE FUNCTION public.number_voucher();

CREATE TRIGGER voucher_touch BEFORE INSERT OR UPDATE ON public.voucher FOR EACH ROW EXECUTE FUNCTION public.touch();

CREATE TRIGGER voucher_list_insert INSTEAD OF INSERT ON public.voucher_list FOR EACH ROW EXECUTE FUNCTION public.voucher_list_insert();


