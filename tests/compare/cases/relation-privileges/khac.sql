/* Alter View (Drop, Create)... */
/* Drop altered view: customer_names */
DROP VIEW public.customer_names
;

/* Create altered view: customer_names */
SET SEARCH_PATH=public;

/* Create view: customer_names (ViwData.CreateDependDef) */
CREATE VIEW public.customer_names(
id,
name,
name_length)
 AS 
SELECT customer.id,
    customer.name,
    length(customer.name) AS name_length
   FROM public.customer
;

/* Privileges... */
REVOKE ALL ON TABLE public.customer FROM qav_func_auditor;

REVOKE ALL ON TABLE public.customer FROM qav_func_clerk;

GRANT SELECT ON TABLE public.customer TO qav_func_auditor WITH GRANT OPTION;

GRANT INSERT, SELECT, UPDATE ON TABLE public.customer TO qav_func_clerk;

GRANT USAGE ON SEQUENCE public.customer_id_seq TO qav_func_clerk;

GRANT SELECT ON TABLE public.customer_names TO PUBLIC;

GRANT SELECT ON TABLE public.customer_names TO qav_func_auditor;


